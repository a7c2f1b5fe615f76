// Runs a document itself sets as code: in a character or paragraph style named for code, or in
// a monospace font amid text that is not. They go through as the author wrote them, like inline
// code in backquotes. A font alone marks code only against the paragraph's own font, so a
// document typed all in Courier is still prose.
import { type XmlElement, childElements, descendants, firstChild, parseXml } from "./xml-tree";

/** Whether a run, inside its unit, is code. */
export type CodeRun = (run: XmlElement, unit: XmlElement) => boolean;

const MONOSPACE = /\bmono(?:space)?\b|freemono|courier|consolas|menlo|monaco|lucida (?:console|sans typewriter)|inconsolata|fixedsys|\bcode\b/i;
export const isMonospaceFont = (font: string): boolean => MONOSPACE.test(font);

// Word's, LibreOffice's and pandoc's names for code: Source Text, Verbatim Char, HTML Code,
// Preformatted Text, Teletype and the like, compared without spaces and case.
const CODE_STYLE = /^(?:html)?(?:code|inlinecode|verbatim|sourcetext|sourcecode|preformatted|teletype|typewriter|keyboard|userentry)/;
const isCodeStyleName = (name: string): boolean => CODE_STYLE.test(name.replace(/[\s_-]/g, "").toLowerCase());

const child = (parent: XmlElement | undefined, name: string): XmlElement | undefined => parent && firstChild(parent, name);

/** The Latin font a Word run or style properties element names, if any. */
const wordFont = (properties: XmlElement | undefined): string | undefined => {
  const fonts = child(properties, "w:rFonts");
  return fonts?.attributes["w:ascii"] ?? fonts?.attributes["w:hAnsi"];
};

interface WordStyle {
  code: boolean;
  font?: string;
  basedOn?: string;
}

const MAX_STYLE_DEPTH = 32;

/** The code runs of a Word document, told by the styles of its styles part. */
export function wordCodeRuns(stylesXml: string | undefined): CodeRun {
  const styles = new Map<string, WordStyle>();
  let defaultParagraph: string | undefined;
  let defaultFont: string | undefined;
  if (stylesXml) {
    const root = parseXml(stylesXml, "word/styles.xml");
    defaultFont = wordFont(descendants(root, (e) => e.name === "w:rPrDefault").flatMap((d) => childElements(d))[0]);
    for (const style of descendants(root, (e) => e.name === "w:style")) {
      const id = style.attributes["w:styleId"];
      if (!id) continue;
      const name = child(style, "w:name")?.attributes["w:val"] ?? id;
      styles.set(id, { code: isCodeStyleName(name) || isCodeStyleName(id), font: wordFont(child(style, "w:rPr")), basedOn: child(style, "w:basedOn")?.attributes["w:val"] });
      if (style.attributes["w:type"] === "paragraph" && style.attributes["w:default"] === "1") defaultParagraph = id;
    }
  }
  /** The style and those it is based on, nearest first; a style the part lacks is known by its id. */
  const chain = (id: string | undefined): WordStyle[] => {
    const found: WordStyle[] = [];
    const seen = new Set<string>();
    for (let at = id; at !== undefined && !seen.has(at) && found.length < MAX_STYLE_DEPTH; ) {
      seen.add(at);
      const style = styles.get(at) ?? { code: isCodeStyleName(at) };
      found.push(style);
      at = style.basedOn;
    }
    return found;
  };
  const fontOf = (styleChain: WordStyle[]) => styleChain.find((s) => s.font !== undefined)?.font;
  const styleOf = (properties: XmlElement | undefined, name: string) => child(properties, name)?.attributes["w:val"];

  return (run, unit) => {
    const paragraphStyle = chain(styleOf(child(unit, "w:pPr"), "w:pStyle") ?? defaultParagraph);
    if (paragraphStyle.some((s) => s.code)) return true;
    const properties = child(run, "w:rPr");
    const runStyle = chain(styleOf(properties, "w:rStyle"));
    if (runStyle.some((s) => s.code)) return true;
    const font = wordFont(properties) ?? fontOf(runStyle);
    const paragraphFont = fontOf(paragraphStyle) ?? defaultFont;
    return font !== undefined && isMonospaceFont(font) && !(paragraphFont !== undefined && isMonospaceFont(paragraphFont));
  };
}

const latinFont = (properties: XmlElement | undefined): string | undefined => child(properties, "a:latin")?.attributes.typeface;

/** A presentation run in a monospace font, in a paragraph whose own font is not one. */
export const presentationCodeRun: CodeRun = (run, unit) => {
  const font = latinFont(child(run, "a:rPr"));
  const paragraphFont = latinFont(child(unit, "a:endParaRPr"));
  return font !== undefined && isMonospaceFont(font) && !(paragraphFont !== undefined && isMonospaceFont(paragraphFont));
};
