// A well-formed XML file read into elements and text that remember where they stand in the
// file, so a translator can splice new content in place and leave every other byte alone.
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

export class XmlSyntaxError extends Error {
  override name = "XmlSyntaxError";
}

const localName = (name: string): string => name.slice(name.indexOf(":") + 1);

/** The root element of a text (a leading byte-order mark allowed); throws `XmlSyntaxError` when it is not well-formed. */
export function parseXml(text: string): XmlElement {
  const offset = text.startsWith("\uFEFF") ? 1 : 0;
  const parser = new SaxesParser({ position: true });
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
    throw new XmlSyntaxError(`That file is not well-formed XML: ${error.message}`);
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
  if (!root) throw new XmlSyntaxError("That file is not well-formed XML: it has no root element.");
  return root;
}

/** Every element below `root` (and root itself) named `local`, in document order. */
export function descendants(root: XmlElement, local: string): XmlElement[] {
  const found: XmlElement[] = [];
  const walk = (element: XmlElement) => {
    if (element.local === local) found.push(element);
    for (const child of element.children) if (child.kind === "element") walk(child);
  };
  walk(root);
  return found;
}

export const childElements = (element: XmlElement, local: string): XmlElement[] =>
  element.children.filter((c): c is XmlElement => c.kind === "element" && c.local === local);
