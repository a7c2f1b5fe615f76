import { describe, expect, it } from "vitest";
import type { GlossaryEntry } from "../stores/glossary-store";
import { compileGlossary, shieldText, termBoundaryScript, unshield, unshieldText } from "./shield";

const entry = (term: string, translation: string, caseSensitive?: boolean): GlossaryEntry => ({
  term,
  translation,
  caseSensitive,
});

/** Shields, hands the masked text to a fake engine, and restores. */
function roundTrip(text: string, glossary: GlossaryEntry[], engine: (masked: string) => string = (m) => m) {
  const { masked, entities } = shieldText(text, glossary);
  return { masked, entities, restored: unshieldText(engine(masked), entities, masked) };
}

describe("glossary terms", () => {
  const api = [entry("API", "interfaz")];

  it.each([
    ["the api key", "the ZXQTERM0ZXQ key", "the interfaz key"],
    ["APIs are many", "APIs are many", "APIs are many"],
    ["an API-key", "an ZXQTERM0ZXQ-key", "an interfaz-key"],
    ["API2 is a code word", "ZXQTERM0ZXQ is a code word", "API2 is a code word"],
  ])("%s", (text, masked, restored) => {
    const r = roundTrip(text, api);
    expect(r.masked).toBe(masked);
    expect(r.restored).toBe(restored);
  });

  it("lets the longer term shield its words first", () => {
    const r = shieldText("New York and York", [entry("York", "Y"), entry("New York", "NY")]);
    expect(r).toEqual({ masked: "ZXQTERM0ZXQ and ZXQTERM1ZXQ", entities: ["NY", "Y"] });
  });

  it("respects case sensitivity", () => {
    expect(shieldText("Mail and mail", [entry("Mail", "Post", true)]).masked).toBe("ZXQTERM0ZXQ and mail");
  });

  it.each([
    ["Han term inside a Han run", "我们的云服务", "云", "我们的云服务"],
    ["Han term beside Latin", "云 service", "云", "ZXQTERM0ZXQ service"],
    ["kana term anywhere", "これはテストです", "テスト", "これはZXQTERM0ZXQです"],
    ["Cyrillic word boundary", "облако и облаков", "облако", "ZXQTERM0ZXQ и облаков"],
    ["Devanagari vowel sign blocks", "नमस्ते", "नमस्", "नमस्ते"],
    ["digit blocks a Latin term", "v2beta beta", "beta", "v2beta ZXQTERM0ZXQ"],
  ])("%s", (_name, text, term, masked) => {
    expect(shieldText(text, [entry(term, "X")]).masked).toBe(masked);
  });

  it("escapes special characters in terms", () => {
    expect(shieldText("use C++ or C", [entry("C++", "Cpp")]).masked).toBe("use ZXQTERM0ZXQ or C");
    expect(shieldText("a.b and axb", [entry("a.b", "T")]).masked).toBe("ZXQTERM0ZXQ and axb");
  });

  it("skips blank terms and entries whose fields are not texts", () => {
    const list = [
      entry("  ", "blank"),
      { term: "x", translation: 5 } as unknown as GlossaryEntry,
      { term: 7, translation: "seven" } as unknown as GlossaryEntry,
      null as unknown as GlossaryEntry,
      entry("cloud", "nube"),
    ];
    expect(compileGlossary(list)).toHaveLength(1);
    expect(shieldText("x cloud 7", list)).toEqual({ masked: "x ZXQTERM0ZXQ 7", entities: ["nube"] });
  });

  // Stored entries come from the tab, from imports and from other devices: none may fail a run.
  it.each([
    ["a term of 100,000 letters", "t".repeat(100_000), false],
    ["a term of 5,000 accented letters", "é".repeat(5_000), false],
    ["201 letters, one over the bound", "t".repeat(201), false],
    ["200 letters that fold to two", "ß".repeat(200), true],
    ["200 dotted capitals", "İ".repeat(200), true],
    ["pattern syntax", "(?<![\\p{L}])[a-z]{2,}$&|^", true],
    ["a lone backslash", "\\", true],
    ["a lone surrogate", "x\uD800y", true],
    ["a control character", "a\u0000b", true],
    ["a letter with a combining mark", "cafe\u0301", true],
  ])("%s is matched or skipped, and the other terms still apply", (_name, term, fits) => {
    const list = [entry(term, "TERM"), entry("API", "interfaz")];
    const applied = fits ? ["TERM", "interfaz"] : ["interfaz"];
    expect(compileGlossary(list).map((c) => c.translation).sort()).toEqual(applied);
    const { masked, entities } = shieldText(`Use ${fits ? term : "it"} with the API.`, list);
    expect([...entities].sort()).toEqual(applied);
    expect(masked).not.toContain(fits ? term : "API");
  });

  it("compiles a list object once", () => {
    const list = [entry("cloud", "nube")];
    expect(compileGlossary(list)).toBe(compileGlossary(list));
    expect(compileGlossary([...list])).not.toBe(compileGlossary(list));
  });

  it("keeps replacement patterns in translations literal", () => {
    const r = roundTrip("pay the fee", [entry("fee", "$& and $1 cost $$")]);
    expect(r.restored).toBe("pay the $& and $1 cost $$");
  });
});

describe("termBoundaryScript", () => {
  it.each([
    ["cloud", "Latin"],
    ["Облако", "Cyrillic"],
    ["云", "Han"],
    ["東京タワー", undefined],
    ["สวัสดี", undefined],
    ["١٢٣", undefined],
  ])("%s → %s", (term, script) => {
    expect(termBoundaryScript(term)).toBe(script);
  });
});

describe("protected tokens", () => {
  it.each([
    ["See https://x.io/a?b=1 now", ["https://x.io/a?b=1"]],
    ["Go to https://x.io.", ["https://x.io."]],
    ["Visit www.acme.com today", ["www.acme.com"]],
    ["Mail bob@acme.co.uk", ["bob@acme.co.uk"]],
    ["Set the PATH2 and URL", ["PATH2", "URL"]],
    ["Use the OAuth2 flow of MyClass", ["MyClass"]],
    ["Run `npm ci` first", ["`npm ci`"]],
    ["Plain text here", []],
    // Addresses of every scheme, and file paths: a sentence's own marks after a path stay outside.
    ["Clone git://git.debian.org/x.git or ftp://ftp.x.org/pub/", ["git://git.debian.org/x.git", "ftp://ftp.x.org/pub/"]],
    ["Open file:///etc/hosts now", ["file:///etc/hosts"]],
    ["Run /bin/sync now.", ["/bin/sync"]],
    ["See /etc/passwd and /etc/group.", ["/etc/passwd", "/etc/group"]],
    ["Read (/usr/share/doc/base-passwd/) or \"/etc/shadow\", then ~/.bashrc", ["/usr/share/doc/base-passwd/", "/etc/shadow", "~/.bashrc"]],
    ["Install into C:\\Program Files\\Parlowen\\app.exe today.", ["C:\\Program Files\\Parlowen\\app.exe"]],
    ["Copy C:\\temp\\a.txt to D:/backup/ and \\\\server\\share\\b", ["C:\\temp\\a.txt", "D:/backup/", "\\\\server\\share\\b"]],
    // A slash inside a word or a number is no path.
    ["Tick and/or cross, he/she, at 80 km/h", []],
    ["Due 12/05 or 12/05/2024, add 1/2 cup", []],
    ["Answer yes / no in /tmp and close </b> or x://", []],
  ])("%s", (text, tokens) => {
    const r = shieldText(text);
    expect(r.entities).toEqual(tokens);
    expect(unshieldText(r.masked, r.entities, r.masked)).toBe(text);
  });

  it("keeps terms out of addresses and inline code", () => {
    const r = roundTrip("Write to support@acme.com or ask support in `support.sh`", [entry("support", "soporte")]);
    expect(r.masked).toBe("Write to ZXQTERM1ZXQ or ask ZXQTERM0ZXQ in ZXQTERM2ZXQ");
    expect(r.restored).toBe("Write to support@acme.com or ask soporte in `support.sh`");
  });

  it("leaves a token alone when term masking would put a placeholder inside it", () => {
    // "x a" joins two runs into one e-mail-like run; that run is not shielded as a token.
    const r = roundTrip("foo@x a.com", [entry("x a", "Y")]);
    expect(r.masked).toBe("foo@ZXQTERM0ZXQ.com");
    expect(r.restored).toBe("foo@Y.com");
  });

  it("numbers terms first, then tokens in text order", () => {
    const r = shieldText("Open MyApp, then the cloud at www.x.com", [entry("cloud", "nube")]);
    expect(r).toEqual({
      masked: "Open ZXQTERM1ZXQ, then the ZXQTERM0ZXQ at ZXQTERM2ZXQ",
      entities: ["nube", "MyApp", "www.x.com"],
    });
  });
});

describe("unshieldText", () => {
  const ents = ["A", "B", "C", "D"];

  it.each([
    ["mangled spacing and case", "x zxq term 3 zxq y", "x D y"],
    ["letters dropped", "x ZXQ 2 ZXQ y", "x C y"],
    ["leading zero", "x ZXQTERM01ZXQ y", "x B y"],
    ["repeated copy", "ZXQTERM3ZXQ ZXQTERM3ZXQ end", "D end"],
    ["run together", "ZXQTERM1ZXQTERM2ZXQTERM0ZXQ", "BCA"],
    ["unknown number", "a ZXQTERM7ZXQ b", "a  b"],
    ["stray ZXQ debris", "a ZXQTERM1ZXQ b ZXQ c", "a B b c"],
    ["stray TERM after ZXQ", "a TERM12 ZXQTERM0ZXQ", "a  A"],
  ])("%s", (_name, output, restored) => {
    expect(unshieldText(output, ents, "ZXQTERM0ZXQ ZXQTERM1ZXQ ZXQTERM2ZXQ ZXQTERM3ZXQ")).toBe(restored);
  });

  it("leaves the output alone without entities", () => {
    expect(unshieldText("zxq TERM1 stays", [], "x")).toBe("zxq TERM1 stays");
  });

  it("leaves TERM words alone when the output has no ZXQ", () => {
    expect(unshieldText("TERM12 is a word", ["A"], "ZXQTERM0ZXQ")).toBe("TERM12 is a word");
  });

  it("removes a full stop the engine carried inward with the last term", () => {
    expect(unshieldText("ZXQTERM0ZXQ. kaufen.", ["Milch"], "Buy ZXQTERM0ZXQ.")).toBe("Milch kaufen.");
    expect(unshieldText("ZXQTERM0ZXQ. kaufen", ["Milch"], "Buy ZXQTERM0ZXQ.")).toBe("Milch. kaufen");
    expect(unshieldText("kaufen ZXQTERM0ZXQ.", ["Milch"], "Buy ZXQTERM0ZXQ.")).toBe("kaufen Milch.");
  });

  it.each(["!", "?", "。", "！", "？"])("removes a %s the engine carried inward with the last term", (mark) => {
    expect(unshieldText(`ZXQTERM0ZXQ${mark} kaufen${mark}`, ["Milch"], `Buy ZXQTERM0ZXQ${mark}`)).toBe(`Milch kaufen${mark}`);
  });

  it("does not expand an entity that itself looks like a placeholder", () => {
    expect(unshieldText("ZXQTERM0ZXQ", ["ZXQTERM1ZXQ"], "ZXQTERM0ZXQ")).toBe("ZXQTERM1ZXQ");
  });
});

describe("unshield", () => {
  const masked = "Open ZXQTERM0ZXQ at ZXQTERM1ZXQ ZXQTERM9ZXQ.";
  const ents = ["Tablero", "https://example.com"];

  it.each([
    ["both kept, in another order", "ZXQTERM1ZXQ abre ZXQTERM0ZXQ.", []],
    ["both mangled and repaired", "Abre zxq term 0 zxq en ZXQ 1 ZXQ.", []],
    ["kept with a leading zero", "Abre ZXQTERM00ZXQ en ZXQTERM01ZXQ.", []],
    ["one dropped", "Abre ZXQTERM0ZXQ.", ["https://example.com"]],
    ["both dropped, debris left", "Abre en ZXQ.", ["Tablero", "https://example.com"]],
    ["an unknown number stands in for none", "Abre ZXQTERM7ZXQ en ZXQTERM1ZXQ.", ["Tablero"]],
  ])("%s", (_name, output, lost) => {
    expect(unshield(output, ents, masked).lost).toEqual(lost);
  });

  it("counts no loss for a placeholder-like text that has no entity", () => {
    expect(unshield("Abre ZXQTERM0ZXQ en ZXQTERM1ZXQ.", ents, masked)).toEqual({
      text: "Abre Tablero en https://example.com.",
      lost: [],
    });
  });
});
