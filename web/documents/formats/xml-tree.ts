// A well-formed XML file read by a conforming parser into elements, text and markup that
// remember where they stand in the file, so a translator can splice new content in place and
// leave every other byte alone.
import { SaxesParser } from "saxes";

export interface XmlElement {
  kind: "element";
  /** The name as written, with its prefix. */
  name: string;
  /** The name without its prefix. */
  local: string;
  attributes: Readonly<Record<string, string>>;
  /** Position of the start tag's "<". */
  start: number;
  /** Just after the start tag's ">". */
  startTagEnd: number;
  /** Position of the end tag's "<"; equal to `startTagEnd` for an element written "<x/>". */
  endTagStart: number;
  /** Just after the element. */
  end: number;
  selfClosing: boolean;
  children: XmlNode[];
  parent: XmlElement | undefined;
}

export interface XmlCharacters {
  kind: "text" | "cdata";
  start: number;
  end: number;
  /** The decoded characters (entities resolved, CDATA unwrapped). */
  value: string;
}

/** A comment or processing instruction: markup to carry over as it is. */
export interface XmlMarkup {
  kind: "markup";
  start: number;
  end: number;
}

export type XmlNode = XmlElement | XmlCharacters | XmlMarkup;

export const isElement = (node: XmlNode): node is XmlElement => node.kind === "element";

export class XmlSyntaxError extends Error {
  override name = "XmlSyntaxError";
}

const localName = (name: string): string => name.slice(name.indexOf(":") + 1);

/**
 * The root element of a text (a leading byte-order mark allowed); throws `XmlSyntaxError` when
 * it is not well-formed, with the parser's message, which starts with `fileName` when given.
 */
export function parseXml(text: string, fileName?: string): XmlElement {
  const offset = text.startsWith("\uFEFF") ? 1 : 0;
  const parser = new SaxesParser({ position: true, fileName });
  const at = () => parser.position + offset;
  const stack: XmlElement[] = [];
  let root: XmlElement | undefined;
  // Where the last node read ends: the next one starts there or, for markup, at its first
  // "<" after it. Searching forward from here never mistakes text inside a comment, a CDATA
  // section or an instruction for the start of one.
  let cursor = offset;
  const add = (node: XmlNode) => {
    cursor = node.end;
    stack[stack.length - 1]?.children.push(node);
  };

  parser.on("error", (error) => {
    throw new XmlSyntaxError(fileName === undefined ? `That file is not well-formed XML: ${error.message}` : error.message);
  });
  parser.on("text", (value) => {
    // The event comes once the next "<" is read, or at the end of the text.
    const end = text[at() - 1] === "<" ? at() - 1 : at();
    add({ kind: "text", start: cursor, end, value });
  });
  parser.on("xmldecl", () => {
    cursor = at();
  });
  parser.on("doctype", () => {
    cursor = at();
  });
  parser.on("cdata", (value) => {
    add({ kind: "cdata", start: text.indexOf("<![CDATA[", cursor), end: at(), value });
  });
  parser.on("comment", () => {
    const start = text.indexOf("<!--", cursor);
    add({ kind: "markup", start, end: text.indexOf("-->", start + 4) + 3 });
  });
  parser.on("processinginstruction", () => {
    const start = text.indexOf("<?", cursor);
    add({ kind: "markup", start, end: text.indexOf("?>", start + 2) + 2 });
  });
  parser.on("opentag", (tag) => {
    const startTagEnd = at();
    // "<" cannot stand inside an attribute value, so the last one is the tag's own.
    const start = text.lastIndexOf("<", startTagEnd - 1);
    const element: XmlElement = {
      kind: "element",
      name: tag.name,
      local: localName(tag.name),
      attributes: tag.attributes as Record<string, string>,
      start,
      startTagEnd,
      endTagStart: startTagEnd,
      end: startTagEnd,
      selfClosing: tag.isSelfClosing,
      children: [],
      parent: stack[stack.length - 1],
    };
    add(element);
    root ??= element;
    stack.push(element);
  });
  parser.on("closetag", () => {
    const element = stack.pop()!;
    element.end = cursor = at();
    if (!element.selfClosing) element.endTagStart = text.lastIndexOf("<", element.end - 1);
  });
  parser.write(text.slice(offset)).close();
  if (!root) throw new XmlSyntaxError(`${fileName ?? "That file"} is not well-formed XML: it has no root element.`);
  return root;
}

/** The character data of an element and everything inside it. */
export function textOf(element: XmlElement): string {
  let text = "";
  for (const child of element.children) {
    if (child.kind === "element") text += textOf(child);
    else if (child.kind !== "markup") text += child.value;
  }
  return text;
}

/** Selects elements by their name without its prefix, or by a test. */
export type ElementMatch = string | ((element: XmlElement) => boolean);

const matcher = (match: ElementMatch) => (typeof match === "string" ? (e: XmlElement) => e.local === match : match);

/**
 * Every element from `root` down (root itself included), in document order, that `match`
 * selects; only the elements that `enter` allows (all by default) are looked into.
 */
export function descendants(root: XmlElement, match: ElementMatch, enter: (e: XmlElement) => boolean = () => true): XmlElement[] {
  const selects = matcher(match);
  const found: XmlElement[] = [];
  const stack: XmlElement[] = [root];
  while (stack.length > 0) {
    const e = stack.pop()!;
    if (selects(e)) found.push(e);
    if (e !== root && !enter(e)) continue;
    for (let k = e.children.length - 1; k >= 0; k--) {
      const child = e.children[k];
      if (child.kind === "element") stack.push(child);
    }
  }
  return found;
}

/** The child elements of `element`, only those that `match` selects when given. */
export function childElements(element: XmlElement, match?: ElementMatch): XmlElement[] {
  const selects = match === undefined ? () => true : matcher(match);
  return element.children.filter((c): c is XmlElement => c.kind === "element" && selects(c));
}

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
