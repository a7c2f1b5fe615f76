// An XML part read by a conforming parser into elements that know where they stand in the
// source text, so a format can splice its changes in place and leave every other byte as it was.
import { SaxesParser } from "saxes";

export interface XmlElement {
  name: string;
  attributes: Readonly<Record<string, string>>;
  parent: XmlElement | undefined;
  children: XmlNode[];
  /** The "<" of the start tag and the position just after its ">". */
  start: number;
  openEnd: number;
  /** The "<" of the end tag and the position after it; both `openEnd` when self-closing. */
  closeStart: number;
  end: number;
  selfClosing: boolean;
}

/** Character data with references resolved; CDATA sections included. */
export interface XmlText {
  text: string;
}

export type XmlNode = XmlElement | XmlText;

export const isElement = (node: XmlNode): node is XmlElement => "name" in node;

/**
 * The root element of a well-formed document; a part that is not well-formed fails with the
 * parser's message.
 */
export function parseXml(xml: string, fileName?: string): XmlElement {
  const parser = new SaxesParser({ xmlns: false, fileName });
  const root: XmlElement = { name: "", attributes: {}, parent: undefined, children: [], start: 0, openEnd: 0, closeStart: xml.length, end: xml.length, selfClosing: false };
  let current = root;
  // A tag holds no "<", so the last one before the parser's position opens it.
  const tagStart = () => xml.lastIndexOf("<", parser.position - 1);
  parser.on("opentag", (tag) => {
    const element: XmlElement = {
      name: tag.name,
      attributes: tag.attributes,
      parent: current,
      children: [],
      start: tagStart(),
      openEnd: parser.position,
      closeStart: parser.position,
      end: parser.position,
      selfClosing: tag.isSelfClosing,
    };
    current.children.push(element);
    current = element;
  });
  parser.on("closetag", () => {
    if (!current.selfClosing) {
      current.closeStart = tagStart();
      current.end = parser.position;
    }
    current = current.parent!;
  });
  const addText = (text: string) => {
    if (current !== root) current.children.push({ text });
  };
  parser.on("text", addText);
  parser.on("cdata", addText);
  parser.write(xml).close();
  const top = root.children.find(isElement);
  if (!top) throw new Error("The document has no root element.");
  top.parent = undefined;
  return top;
}

/** The character data of an element and everything inside it. */
export function textOf(element: XmlElement): string {
  let text = "";
  for (const child of element.children) text += isElement(child) ? textOf(child) : child.text;
  return text;
}

/**
 * Every element from `element` down, in document order, that `match` selects; only the
 * elements that `enter` allows (all by default) are looked into.
 */
export function descendants(element: XmlElement, match: (e: XmlElement) => boolean, enter: (e: XmlElement) => boolean = () => true): XmlElement[] {
  const found: XmlElement[] = [];
  const stack: XmlElement[] = [element];
  while (stack.length > 0) {
    const e = stack.pop()!;
    if (match(e)) found.push(e);
    if (e !== element && !enter(e)) continue;
    for (let k = e.children.length - 1; k >= 0; k--) {
      const child = e.children[k];
      if (isElement(child)) stack.push(child);
    }
  }
  return found;
}

export const childElements = (element: XmlElement): XmlElement[] => element.children.filter(isElement);

/** A change to the source text: `text` in place of [start, end). */
export interface Splice {
  start: number;
  end: number;
  text: string;
}

/** The source with the splices made; they must not overlap. */
export function applySplices(source: string, splices: readonly Splice[]): string {
  const sorted = [...splices].sort((a, b) => a.start - b.start || a.end - b.end);
  let out = "";
  let at = 0;
  for (const s of sorted) {
    if (s.start < at) throw new Error(`overlapping edits at ${s.start}`);
    out += source.slice(at, s.start) + s.text;
    at = s.end;
  }
  return out + source.slice(at);
}
