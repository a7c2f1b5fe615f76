// A well-formed XML file read into elements, text and markup that
// remember where they stand in the file, so a translator can splice new content in place and
// leave every other byte alone.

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

// The parse of a large part is mostly its nodes, so each holds only its name and positions:
// names are shared by every element that has them, and attributes are read from the start
// tag when first asked for.
// Half the elements of an office part are written "<x/>" and many others hold one node: an
// element shares this empty list until it has a child, then holds a list just long enough.
const NO_CHILDREN: XmlNode[] = Object.freeze([]) as unknown as XmlNode[];

class Element implements XmlElement {
  readonly kind = "element";
  endTagStart: number;
  end: number;
  children: XmlNode[] = NO_CHILDREN;
  private attributesRead: Record<string, string> | undefined;
  constructor(
    private readonly source: string,
    readonly name: string,
    readonly local: string,
    readonly start: number,
    readonly startTagEnd: number,
    readonly selfClosing: boolean,
    readonly parent: XmlElement | undefined,
  ) {
    this.endTagStart = this.end = startTagEnd;
  }
  get attributes(): Readonly<Record<string, string>> {
    this.attributesRead ??= readAttributes(this.source, this.start + 1 + this.name.length, this.startTagEnd - (this.selfClosing ? 2 : 1));
    return this.attributesRead;
  }
}

class Characters implements XmlCharacters {
  constructor(
    readonly kind: "text" | "cdata",
    readonly start: number,
    readonly end: number,
    readonly value: string,
  ) {}
}

// In a tag the parser has found well-formed every attribute is a name, "=" and a quoted value.
const ATTRIBUTE = /\s*([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/y;
// A value's line ends and tabs read as spaces, as the parser reads them; references resolve.
const VALUE_PART = /\r\n|[\r\n\t]|&(?:#x([0-9A-Fa-f]+)|#([0-9]+)|(lt|gt|amp|quot|apos));/g;
const NAMED: Readonly<Record<string, string>> = { lt: "<", gt: ">", amp: "&", quot: '"', apos: "'" };

const decodeValue = (raw: string): string =>
  raw.replace(VALUE_PART, (_, hex?: string, decimal?: string, named?: string) => {
    if (hex !== undefined) return String.fromCodePoint(parseInt(hex, 16));
    if (decimal !== undefined) return String.fromCodePoint(parseInt(decimal, 10));
    return named !== undefined ? NAMED[named] : " ";
  });

function readAttributes(source: string, from: number, to: number): Record<string, string> {
  const attributes: Record<string, string> = {};
  ATTRIBUTE.lastIndex = from;
  for (let m = ATTRIBUTE.exec(source); m && ATTRIBUTE.lastIndex <= to; m = ATTRIBUTE.exec(source)) {
    const raw = m[2] ?? m[3];
    attributes[m[1]] = raw.includes("&") || /[\r\n\t]/.test(raw) ? decodeValue(raw) : raw;
  }
  return attributes;
}

const NAME_START = String.raw`:A-Z_a-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u02FF\u0370-\u037D\u037F-\u1FFF\u200C\u200D\u2070-\u218F\u2C00-\u2FEF\u3001-\uD7FF\uF900-\uFDCF\uFDF0-\uFFFD`;
const NAME_REST = String.raw`${NAME_START}\-.0-9\u00B7\u0300-\u036F\u203F\u2040`;
// Names outside the Basic Multilingual Plane are written as surrogate pairs.
const NAME = String.raw`(?:[${NAME_START}]|[\uD800-\uDB7F][\uDC00-\uDFFF])(?:[${NAME_REST}]|[\uD800-\uDB7F][\uDC00-\uDFFF])*`;
const START_TAG_NAME = new RegExp(`<(${NAME})`, "y");
const NEXT_ATTRIBUTE = new RegExp(String.raw`[ \t\r\n]+(${NAME})[ \t\r\n]*=[ \t\r\n]*(?:"[^"<&]*"|'[^'<&]*'|("[^"<]*"|'[^'<]*'))`, "y");
const START_TAG_END = /[ \t\r\n]*(\/?)>/y;
const END_TAG = new RegExp(`</(${NAME})[ \\t\\r\\n]*>`, "y");
const PROCESSING_TARGET = new RegExp(`<\\?(${NAME})(?:[ \\t\\r\\n]|\\?>)`, "y");
const XML_DECLARATION = /<\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*(["'])1\.[0-9]+\1(?:[ \t\r\n]+encoding[ \t\r\n]*=[ \t\r\n]*(["'])[A-Za-z][A-Za-z0-9._-]*\2)?(?:[ \t\r\n]+standalone[ \t\r\n]*=[ \t\r\n]*(["'])(?:yes|no)\3)?[ \t\r\n]*\?>/y;
// Characters XML does not allow anywhere, and surrogates, which must come in pairs.
const NOT_A_CHARACTER = /[\x00-\x08\x0B\x0C\x0E-\x1F\uD800-\uDFFF\uFFFE\uFFFF]/g;
const REFERENCE = /&(?:#x([0-9A-Fa-f]+)|#([0-9]+)|(lt|gt|amp|quot|apos));|&/g;
const TEXT_PART = /\r\n?|&(?:#x([0-9A-Fa-f]+)|#([0-9]+)|(lt|gt|amp|quot|apos));/g;
const WHITE = /^[ \t\r\n]*$/;

const isCharacter = (c: number): boolean =>
  c === 0x9 || c === 0xa || c === 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);

/**
 * The root element of a text (a leading byte-order mark allowed); throws `XmlSyntaxError` when
 * it is not well-formed, with a reason that starts with `fileName` and the line and column
 * when given. A part is read in one forward pass that builds the tree as it checks what XML
 * requires of a document without a DTD: one root, every tag closed in order, names, unique
 * attributes, quoted values without "<", references that resolve to characters, comments,
 * instructions and CDATA sections closed, nothing but markup and white space around the root.
 */
export function parseXml(text: string, fileName?: string): XmlElement {
  const n = text.length;
  const fail = (at: number, reason: string): never => {
    const before = text.slice(0, at);
    const line = before.split("\n").length;
    const column = at - before.lastIndexOf("\n");
    const where = `${fileName === undefined ? "" : `${fileName}:`}${line}:${column}: ${reason}`;
    throw new XmlSyntaxError(fileName === undefined ? `That file is not well-formed XML: ${where}` : where);
  };
  NOT_A_CHARACTER.lastIndex = 0;
  for (let m = NOT_A_CHARACTER.exec(text); m; m = NOT_A_CHARACTER.exec(text)) {
    const c = text.charCodeAt(m.index);
    const paired = c >= 0xd800 && c <= 0xdbff && (text.charCodeAt(m.index + 1) & 0xfc00) === 0xdc00;
    if (!paired) fail(m.index, "disallowed character.");
    NOT_A_CHARACTER.lastIndex = m.index + 2;
  }

  /** Checks the references of raw character data; true when there are any. */
  const checkReferences = (from: number, raw: string): boolean => {
    if (!raw.includes("&")) return false;
    REFERENCE.lastIndex = 0;
    for (let m = REFERENCE.exec(raw); m; m = REFERENCE.exec(raw)) {
      if (m[0] === "&") fail(from + m.index, "a reference that is not one of the five named entities or a character.");
      if (m[3] === undefined && !isCharacter(parseInt(m[1] ?? m[2], m[1] !== undefined ? 16 : 10))) {
        fail(from + m.index, "a character reference to a character XML does not allow.");
      }
    }
    return true;
  };
  const decodeText = (raw: string): string =>
    raw.replace(TEXT_PART, (_, hex?: string, decimal?: string, named?: string) => {
      if (hex !== undefined) return String.fromCodePoint(parseInt(hex, 16));
      if (decimal !== undefined) return String.fromCodePoint(parseInt(decimal, 10));
      return named !== undefined ? NAMED[named] : "\n";
    });

  const stack: Element[] = [];
  const names = new Map<string, [name: string, local: string]>();
  let root: Element | undefined;
  let seenDoctype = false;
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  XML_DECLARATION.lastIndex = at;
  if (text.startsWith("<?xml", at) && /[ \t\r\n?]/.test(text.charAt(at + 5))) {
    if (!XML_DECLARATION.test(text)) fail(at, "a malformed XML declaration.");
    at = XML_DECLARATION.lastIndex;
  }
  const add = (node: XmlNode) => {
    const parent = stack[stack.length - 1];
    if (!parent) return;
    if (parent.children === NO_CHILDREN) parent.children = [node];
    else parent.children.push(node);
  };

  while (at < n) {
    const open = text.indexOf("<", at);
    const textEnd = open < 0 ? n : open;
    if (textEnd > at) {
      const raw = text.slice(at, textEnd);
      if (stack.length === 0) {
        if (!WHITE.test(raw)) fail(at, root ? "text after the root element." : "text outside the root element.");
      } else {
        const closing = raw.indexOf("]]>");
        if (closing >= 0) fail(at + closing, 'the text "]]>" outside a CDATA section.');
        const referenced = checkReferences(at, raw);
        add(new Characters("text", at, textEnd, referenced || raw.includes("\r") ? decodeText(raw) : raw));
      }
    }
    if (open < 0) break;
    const next = text.charCodeAt(open + 1);
    if (next === SLASH) {
      END_TAG.lastIndex = open;
      const m = END_TAG.exec(text);
      const element = stack.pop();
      if (!m || !element || m[1] !== element.name) return fail(open, "unexpected close tag.");
      element.endTagStart = open;
      element.end = at = END_TAG.lastIndex;
    } else if (next === BANG) {
      if (text.startsWith("<!--", open)) {
        const end = text.indexOf("-->", open + 4);
        if (end < 0) fail(open, "a comment that never ends.");
        if (text.indexOf("--", open + 4) !== end) fail(open, 'a comment holding "--".');
        add({ kind: "markup", start: open, end: (at = end + 3) });
      } else if (text.startsWith("<![CDATA[", open)) {
        if (stack.length === 0) fail(open, "a CDATA section outside the root element.");
        const end = text.indexOf("]]>", open + 9);
        if (end < 0) fail(open, "a CDATA section that never ends.");
        const raw = text.slice(open + 9, end);
        add(new Characters("cdata", open, (at = end + 3), raw.includes("\r") ? raw.replace(/\r\n?/g, "\n") : raw));
      } else if (text.startsWith("<!DOCTYPE", open)) {
        if (root || seenDoctype) fail(open, "a document type declaration after the prolog.");
        seenDoctype = true;
        at = doctypeEnd(text, open) ?? fail(open, "a document type declaration that never ends.");
      } else {
        fail(open, "unexpected markup.");
      }
    } else if (next === QUESTION) {
      PROCESSING_TARGET.lastIndex = open;
      const m = PROCESSING_TARGET.exec(text);
      if (!m || m[1].toLowerCase() === "xml") fail(open, "a malformed processing instruction.");
      const end = text.indexOf("?>", open + 2);
      if (end < 0) fail(open, "a processing instruction that never ends.");
      add({ kind: "markup", start: open, end: (at = end + 2) });
    } else {
      if (root && stack.length === 0) fail(open, "a second root element.");
      START_TAG_NAME.lastIndex = open;
      const m = START_TAG_NAME.exec(text);
      if (!m) return fail(open, "disallowed character in a tag name.");
      let position = START_TAG_NAME.lastIndex;
      let attributeNames: string[] | undefined;
      for (;;) {
        NEXT_ATTRIBUTE.lastIndex = position;
        const attribute = NEXT_ATTRIBUTE.exec(text);
        if (!attribute) break;
        // The last group holds a value only when it has references.
        if (attribute[2] !== undefined) checkReferences(NEXT_ATTRIBUTE.lastIndex - attribute[2].length, attribute[2]);
        attributeNames ??= [];
        if (attributeNames.includes(attribute[1])) fail(position, `duplicate attribute: ${attribute[1]}.`);
        attributeNames.push(attribute[1]);
        position = NEXT_ATTRIBUTE.lastIndex;
      }
      START_TAG_END.lastIndex = position;
      const end = START_TAG_END.exec(text);
      if (!end) return fail(position, "a malformed start tag.");
      at = START_TAG_END.lastIndex;
      let shared = names.get(m[1]);
      if (!shared) names.set(m[1], (shared = [m[1], m[1].slice(m[1].indexOf(":") + 1)]));
      const selfClosing = end[1] === "/";
      const element = new Element(text, shared[0], shared[1], open, at, selfClosing, stack[stack.length - 1]);
      add(element);
      root ??= element;
      if (!selfClosing) stack.push(element);
    }
  }
  if (stack.length > 0) fail(n, `unclosed tag: ${stack[stack.length - 1].name}`);
  if (!root) throw new XmlSyntaxError(`${fileName ?? "That file"} is not well-formed XML: it has no root element.`);
  return root;
}

/** Just after a document type declaration, its internal subset and quoted literals skipped. */
function doctypeEnd(text: string, from: number): number | undefined {
  let quote = "";
  let subset = false;
  for (let at = from + 9; at < text.length; at++) {
    const c = text[at];
    if (quote) {
      if (c === quote) quote = "";
    } else if (c === '"' || c === "'") quote = c;
    else if (c === "[") subset = true;
    else if (c === "]") subset = false;
    else if (c === ">" && !subset) return at + 1;
  }
  return undefined;
}

const SLASH = 0x2f;
const BANG = 0x21;
const QUESTION = 0x3f;

/** The character data of an element and everything inside it. */
export function textOf(element: XmlElement): string {
  const { children } = element;
  if (children.length === 1 && children[0].kind !== "element") return children[0].kind === "markup" ? "" : children[0].value;
  let text = "";
  // Depth first without recursion, so no nesting of a hostile file can exhaust the stack.
  const stack: XmlNode[] = [...children].reverse();
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.kind === "element") {
      for (let k = node.children.length - 1; k >= 0; k--) stack.push(node.children[k]);
    } else if (node.kind !== "markup") text += node.value;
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
