import { describe, expect, it } from "vitest";

import { markingOptions, sent } from "./test-support";
import { decodeUtf8, encodeUtf8 } from "./text";
import { XliffUnreadableError, restoreInlineTags, setAttribute, shieldInlineTags, translateXliff, xliffVersion } from "./xliff";
import { XmlSyntaxError, parseXml } from "./xml-tree";

const run = async (xml: string, options = markingOptions()) => decodeUtf8(await translateXliff(encodeUtf8(xml), options));

const XLIFF12 = `<?xml version="1.0" encoding="UTF-8"?>
<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">
  <file source-language="en" target-language="es" datatype="plaintext" original="a.txt">
    <body>
      <trans-unit id="1">
        <source>Open &amp; close</source>
      </trans-unit>
      <trans-unit id="2">
        <source>Redo</source>
        <target state="needs-translation">Old</target>
      </trans-unit>
      <trans-unit id="3"><source>Final</source><target state="final">Hecho</target></trans-unit>
      <trans-unit id="4"><source>Signed</source><target state='signed-off'>Firmado</target></trans-unit>
      <trans-unit id="5" translate="no"><source>Brand</source></trans-unit>
      <trans-unit id="6"><source>Click <g id="1">here</g> now<ph id="2">{0}</ph></source><target/>
        <alt-trans><source>Alt</source><target>Alt target</target></alt-trans>
      </trans-unit>
    </body>
  </file>
</xliff>
`;

describe("xliffVersion", () => {
  it.each([
    ['<xliff version="2.0"><unit/></xliff>', "2.0"],
    ["<xliff version='1.2'><unit/></xliff>", "1.2"],
    ["<xliff><trans-unit/></xliff>", "1.2"],
    ["<doc><unit/></doc>", "2.0"],
    ["<html></html>", undefined],
  ])("%s", (text, version) => {
    expect(xliffVersion(parseXml(text))).toBe(version);
  });
});

describe("XLIFF 1.2", () => {
  it("fills open units, leaves locked ones and alt-trans untouched", async () => {
    const options = markingOptions();
    const out = await run(XLIFF12, options);
    expect(sent(options)).toEqual(["Open & close", "Redo", "Click ⟦0⟧here⟦1⟧ now⟦2⟧"]);
    expect(out).toContain(
      '<source>Open &amp; close</source>\n        <target state="translated">«Open &amp; close»</target>\n      </trans-unit>',
    );
    expect(out).toContain('<target state="translated">«Redo»</target>');
    expect(out).toContain('<target state="final">Hecho</target>');
    expect(out).toContain("<target state='signed-off'>Firmado</target>");
    expect(out).toContain('<trans-unit id="5" translate="no"><source>Brand</source></trans-unit>');
    expect(out).toContain('<target state="translated">«Click <g id="1">here</g> now<ph id="2">{0}</ph>»</target>');
    expect(out).toContain("<alt-trans><source>Alt</source><target>Alt target</target></alt-trans>");
  });

  it("translates again without tags when the engine drops or reorders paired tokens", async () => {
    const cases: [string, (t: string) => string][] = [
      ["dropped", (t) => t.replace("⟦2⟧", "")],
      ["reordered pair", (t) => t.replace("⟦0⟧here⟦1⟧", "⟦1⟧here⟦0⟧")],
    ];
    for (const [name, damage] of cases) {
      const options = markingOptions((t) => (t.includes("⟦") ? damage(`«${t}»`) : `[${t}]`));
      const out = await run(XLIFF12, options);
      expect(out, name).toContain('<target state="translated">[Click here now]<g id="1"></g><ph id="2">{0}</ph></target>');
    }
  });

  it("keeps source text that reads like a placeholder, also when the codes are lost", async () => {
    const unit = (source: string, target = "") =>
      `<xliff version="1.2"><file><body><trans-unit id="1"><source>${source}</source>${target}</trans-unit></body></file></xliff>`;
    const source = 'Press ⟦0⟧ then <ph id="1">{x}</ph> and &#x27E6;12&#x27E7;';
    const kept = markingOptions();
    expect(await run(unit(source), kept)).toBe(unit(source, `<target state="translated">«Press ⟦0⟧ then <ph id="1">{x}</ph> and ⟦12⟧»</target>`));
    expect(sent(kept)).toEqual(["Press ⟦0⟧ then ⟦1⟧ and ⟦2⟧"]);
    const lost = markingOptions((t) => (t.includes("⟦1⟧") ? t.replace("⟦1⟧", "") : `[${t}]`));
    expect(await run(unit(source), lost)).toBe(unit(source, `<target state="translated">[Press ⟦0⟧ then  and ⟦12⟧]<ph id="1">{x}</ph></target>`));
  });

  it("keeps a byte-order mark and refuses a file without XLIFF", async () => {
    expect((await run("\uFEFF" + XLIFF12)).startsWith("\uFEFF<?xml")).toBe(true);
    await expect(run("<html><body>Hello</body></html>")).rejects.toBeInstanceOf(XliffUnreadableError);
    expect(await run("  \n")).toBe("  \n");
  });
});

describe("XLIFF 2.0", () => {
  const XLIFF20 = `<xliff xmlns="urn:oasis:names:tc:xliff:document:2.0" version="2.0" srcLang="en" trgLang="es">
 <file id="f1">
  <unit id="u1">
   <segment>
    <source>Press <pc id="1">Start</pc> then <mrk id="m1" translate="no">Parlowen</mrk><ph id="2"/>.</source>
   </segment>
   <segment state="final"><source>Done</source><target>Hecho</target></segment>
   <segment state="initial"><source>Again</source><target>Otra</target></segment>
  </unit>
  <unit id="u2" translate="no"><segment><source>Keep</source></segment></unit>
 </file>
</xliff>`;

  it("marks segments translated and keeps a marker that is not to be translated whole", async () => {
    const options = markingOptions();
    const out = await run(XLIFF20, options);
    expect(sent(options)).toEqual(["Press ⟦0⟧Start⟦1⟧ then ⟦2⟧⟦3⟧.", "Again"]);
    expect(out).toContain(
      '<segment state="translated">\n    <source>Press <pc id="1">Start</pc> then <mrk id="m1" translate="no">Parlowen</mrk><ph id="2"/>.</source>\n    <target>«Press <pc id="1">Start</pc> then <mrk id="m1" translate="no">Parlowen</mrk><ph id="2"/>.»</target>',
    );
    expect(out).toContain('<segment state="translated"><source>Again</source><target>«Again»</target></segment>');
    expect(out).toContain('<segment state="final"><source>Done</source><target>Hecho</target></segment>');
    expect(out).toContain('<unit id="u2" translate="no"><segment><source>Keep</source></segment></unit>');
  });
});

describe("XLIFF as real tools write it", () => {
  // Angular writes the original markup of each paired code into attributes, ">" included.
  const ANGULAR = `<?xml version="1.0" encoding="UTF-8" ?>
<xliff version="2.0" xmlns="urn:oasis:names:tc:xliff:document:2.0" srcLang="en">
  <file id="ngi18n" original="ng.template">
    <unit id="link">
      <segment>
        <source>Read <pc id="0" equivStart="START_LINK" equivEnd="CLOSE_LINK" type="link" dispStart="&lt;a>" dispEnd="&lt;/a>">link1</pc> &amp; <ph id="1" equiv="INTERPOLATION" disp="{{ count > 1 }}"/> more</source>
      </segment>
    </unit>
  </file>
</xliff>
`;

  it("keeps codes whose attributes hold > and gives well-formed targets", async () => {
    const options = markingOptions();
    const out = await run(ANGULAR, options);
    expect(sent(options)).toEqual(["Read ⟦0⟧link1⟦1⟧ & ⟦2⟧ more"]);
    expect(() => parseXml(out)).not.toThrow();
    expect(out).toContain(
      '<target>«Read <pc id="0" equivStart="START_LINK" equivEnd="CLOSE_LINK" type="link" dispStart="&lt;a>" dispEnd="&lt;/a>">link1</pc> &amp; <ph id="1" equiv="INTERPOLATION" disp="{{ count > 1 }}"/> more»</target>',
    );
  });

  it("inherits translate from file and group, the nearest setting deciding", async () => {
    const xml = `<xliff version="1.2"><file original="a" translate="no" source-language="en"><body>
      <trans-unit id="1"><source>File says no</source></trans-unit>
      <group translate="yes"><trans-unit id="2"><source>Group says yes</source></trans-unit></group>
    </body></file><file original="b" source-language="en"><body>
      <group translate="no"><group><trans-unit id="3"><source>Outer group says no</source></trans-unit></group>
        <trans-unit id="4" translate="yes"><source>Unit says yes</source></trans-unit></group>
      <trans-unit id="5"><source>Nothing says no</source></trans-unit>
    </body></file></xliff>`;
    const options = markingOptions();
    await run(xml, options);
    expect(sent(options)).toEqual(["Group says yes", "Unit says yes", "Nothing says no"]);
    const v2 = markingOptions();
    await run(
      `<xliff version="2.0" srcLang="en"><file id="f" translate="no"><unit id="u"><segment><source>Locked</source></segment></unit></file>
       <file id="g"><group id="x" translate="no"><unit id="v"><segment><source>Locked too</source></segment></unit></group>
       <unit id="w"><segment><source>Open</source></segment></unit></file></xliff>`,
      v2,
    );
    expect(sent(v2)).toEqual(["Open"]);
  });

  it("writes CDATA content as text, not as visible markup", async () => {
    const out = await run(
      '<xliff version="1.2"><file original="a"><body><trans-unit id="1"><source><![CDATA[Use <b>bold</b> & more]]></source></trans-unit></body></file></xliff>',
    );
    expect(out).toContain('<target state="translated">«Use &lt;b&gt;bold&lt;/b&gt; &amp; more»</target>');
  });

  it.each<[string, string, string, string[]]>([
    ['<file original="a" source-language="en" target-language="ar">', "es", 'target-language="es"', ['"ar"']],
    ['<file original="a" source-language="en">', "es", '<file original="a" source-language="en" target-language="es">', []],
    ['<file original="a" target-language="es-ES">', "es", 'target-language="es-ES"', []],
  ])("records the run's target language in %s", async (fileTag, target, written, told) => {
    const notices: string[] = [];
    const out = await run(
      `<xliff version="1.2">${fileTag}<body><trans-unit id="1"><source>Hello</source></trans-unit></body></file></xliff>`,
      { ...markingOptions(), target, onNotice: (m) => notices.push(m) },
    );
    expect(out).toContain(written);
    expect(notices).toHaveLength(told.length);
    told.forEach((name, k) => expect(notices[k]).toContain(name));
  });

  it("records the run's target language as the 2.0 trgLang", async () => {
    const notices: string[] = [];
    const out = await run(
      '<xliff version="2.0" srcLang="en" trgLang="ar"><file id="f"><unit id="u"><segment><source>Hello</source></segment></unit></file></xliff>',
      { ...markingOptions(), target: "es", onNotice: (m) => notices.push(m) },
    );
    expect(out).toMatch(/^<xliff version="2.0" srcLang="en" trgLang="es">/);
    expect(notices).toHaveLength(1);
  });

  it("refuses a file that is not well-formed with the parser's reason", async () => {
    await expect(run('<xliff version="1.2"><file><body><trans-unit id="1"><source>a</trans-unit></body></file></xliff>')).rejects.toThrow(
      /not well-formed XML: .*1:\d+/,
    );
  });
});

describe("hostile XLIFF files", () => {
  // Sizes at which a scan that restarts or backtracks would take minutes; these answer at once.
  const N = 200_000;
  const unit = (source: string, target = "") =>
    `<xliff version="1.2"><file original="f"><body><trans-unit id="1"><source>${source}</source>${target}</trans-unit></body></file></xliff>`;

  it("keeps a source of many codes and a target of many attributes", async () => {
    const codes = Array.from({ length: N / 10 }, (_, k) => `<x id="${k}"/>`).join("");
    expect(await run(unit(`a${codes}`), markingOptions((t) => t))).toBe(unit(`a${codes}`, `<target state="translated">a${codes}</target>`));
    const attributes = Array.from({ length: N / 10 }, (_, k) => ` a${k}=">'"`).join("");
    const out = await run(unit("Hello", `<target${attributes} state="new">Old</target>`));
    expect(out).toContain(`<target${attributes} state="translated">«Hello»</target>`);
  });

  it("nests groups deeply and still inherits translate", async () => {
    const depth = 2000;
    const xml = `<xliff version="1.2"><file original="f" translate="no"><body>${"<group>".repeat(depth)}<trans-unit id="1"><source>Deep</source></trans-unit>${"</group>".repeat(depth)}</body></file></xliff>`;
    const options = markingOptions();
    expect(await run(xml, options)).toBe(xml);
    expect(sent(options)).toEqual([]);
  });

  it.each([
    ["a long name after <", `<${"a".repeat(N)}`, XliffUnreadableError],
    ["references that never end", `<xliff version="1.2">${"&#1".repeat(N / 3)}</xliff>`, XmlSyntaxError],
    ["tags that never close", `<xliff version="1.2"><file ${"a".repeat(N)}`, XmlSyntaxError],
  ])("refuses %s", async (_, text, error) => {
    await expect(run(text)).rejects.toBeInstanceOf(error);
  });
});

describe("inline token helpers", () => {
  it("shields whole native-code elements and restores only well-formed orders", () => {
    const file = '<source>a <bpt id="1">&lt;b&gt;</bpt>b<ept id="1">&lt;/b&gt;</ept> &amp; <x id="2"/> <g id="3">c</g></source>';
    const shielded = shieldInlineTags(file, parseXml(file), "1.2");
    expect(shielded.text).toBe("a ⟦0⟧b⟦1⟧ & ⟦2⟧ ⟦3⟧c⟦4⟧");
    expect(shielded.plain).toBe("a b &  c");
    const [bpt, ept, x, g, endG] = shielded.tokens.map((t) => t.markup);
    expect([bpt, ept, x, g, endG]).toEqual(['<bpt id="1">&lt;b&gt;</bpt>', '<ept id="1">&lt;/b&gt;</ept>', '<x id="2"/>', '<g id="3">', "</g>"]);
    expect(restoreInlineTags("⟦2⟧ x & ⟦1⟧⟦0⟧ ⟦3⟧c⟦4⟧", shielded.tokens)).toBe(`${x} x &amp; ${ept}${bpt} ${g}c${endG}`);
    expect(restoreInlineTags("⟦4⟧a⟦3⟧ ⟦0⟧⟦1⟧⟦2⟧", shielded.tokens)).toBeUndefined();
    expect(restoreInlineTags("⟦3⟧a⟦3⟧⟦4⟧⟦0⟧⟦1⟧⟦2⟧", shielded.tokens)).toBe(`${g}a${endG}${bpt}${ept}${x}`);
    expect(restoreInlineTags("⟦3⟧a ⟦0⟧⟦1⟧⟦2⟧", shielded.tokens)).toBeUndefined();
  });

  it.each([
    ["<segment id='s'>", "<segment id='s' state=\"translated\">"],
    ['<target state = "new"/>', '<target state = "translated"/>'],
    ['<target note="state=\'x\' >" state=\'new\'>', '<target note="state=\'x\' >" state="translated">'],
    ['<target xstate="a" >', '<target xstate="a" state="translated">'],
  ])("sets state in %s", (tag, written) => {
    expect(setAttribute(tag, "state", "translated")).toBe(written);
  });
});

describe("XLIFF in its own encoding", () => {
  const xliff = (encoding: string) => `<?xml version="1.0" encoding="${encoding}"?>
<xliff version="1.2"><file source-language="en" target-language="fr"><body>
<trans-unit id="1"><source>Café</source><note>Crème brûlée</note></trans-unit>
<trans-unit id="2"><source>Thé</source><target state="final">Thé é</target></trans-unit>
</body></file></xliff>
`;
  const translated = (encoding: string, mark: string) =>
    xliff(encoding).replace("<source>Café</source>", `<source>Café</source><target state="translated">${mark}</target>`);
  const le = (text: string) => [...Buffer.from(text, "utf16le")];
  const be = (text: string) => le(text).map((_, i, a) => a[i ^ 1]);

  it.each<[string, (text: string) => number[], string, string]>([
    ["ISO-8859-1", (t) => [...Buffer.from(t, "latin1")], "ISO-8859-1", "«Café &#8364;&#337;»"],
    ["Windows-1252", (t) => [...Buffer.from(t.replace("€", "\x80"), "latin1")], "windows-1252", "«Café €&#337;»"],
    ["UTF-16LE with its mark", (t) => [0xff, 0xfe, ...le(t)], "UTF-16", "«Café €ő»"],
    ["UTF-16BE with its mark", (t) => [0xfe, 0xff, ...be(t)], "UTF-16", "«Café €ő»"],
    ["UTF-16LE without a mark", le, "UTF-16", "«Café €ő»"],
  ])("reads and writes back %s", async (_, encode, declared, target) => {
    const options = markingOptions((t) => `«${t} €ő»`);
    const out = await translateXliff(Uint8Array.from(encode(xliff(declared))), options);
    expect(sent(options)).toEqual(["Café"]);
    expect([...out]).toEqual(encode(translated(declared, target)));
  });

  it.each([
    ["Shift_JIS", "it is in Shift_JIS, which this page can not write back"],
    ["x-unknown", "its declaration names the encoding x-unknown, which this page does not know"],
  ])("refuses a file declared as %s by name", async (declared, why) => {
    const options = markingOptions();
    await expect(translateXliff(encodeUtf8(xliff(declared)), options)).rejects.toThrow(`This XLIFF file could not be read: ${why}.`);
    expect(options.calls).toEqual([]);
  });

  it("refuses a UTF-8 file holding bytes that are not UTF-8 rather than writing them back replaced", async () => {
    const bytes = Uint8Array.from(Buffer.from(xliff("UTF-8"), "latin1"));
    await expect(translateXliff(bytes, markingOptions())).rejects.toThrow("This XLIFF file could not be read: it is not valid UTF-8.");
  });
});
