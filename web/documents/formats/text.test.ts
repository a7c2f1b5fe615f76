import { describe, expect, it } from "vitest";

import { decodeEntities, decodeLatin1, detectEol, encodeLatin1, escapeXmlText, isRtlText, splitBom } from "./text";

describe("decodeEntities", () => {
  it.each([
    ["&lt;b&gt; &amp; &quot;q&quot; &apos;a&apos;", "<b> & \"q\" 'a'"],
    ["&#38;lt;", "&lt;"],
    ["&amp;lt;", "&lt;"],
    ["&#x26;#65;", "&#65;"],
    ["&#233;t&#xE9;", "été"],
    ["&#x1F600;", "😀"],
    ["&nbsp;&copy;", "&nbsp;&copy;"],
    ["a & b", "a & b"],
  ])("%s", (input, expected) => {
    expect(decodeEntities(input)).toBe(expected);
  });

  it("refuses a reference beyond the last code point", () => {
    expect(() => decodeEntities("&#x110000;")).toThrow(RangeError);
  });
});

describe("small helpers", () => {
  it("detects line ends, byte-order marks, right-to-left text and XML escapes", () => {
    expect(detectEol("a\nb\r\nc")).toBe("\r\n");
    expect(detectEol("a\rb\nc")).toBe("\n");
    expect(splitBom("\uFEFFx")).toEqual({ text: "x", bom: true });
    expect(splitBom("x\uFEFF")).toEqual({ text: "x\uFEFF", bom: false });
    expect(isRtlText("שלום עולם")).toBe(true);
    expect(isRtlText("Word שלום")).toBe(false);
    expect(isRtlText("123")).toBe(false);
    expect(escapeXmlText(`a<b>&"c"'`)).toBe(`a&lt;b&gt;&amp;"c"'`);
  });

  it("carries every byte through Latin-1 text", () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(encodeLatin1(decodeLatin1(bytes))).toEqual(bytes);
    expect(() => encodeLatin1("€")).toThrow(RangeError);
  });
});
