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
// names are shared by every element that has them, and attributes and text are read from the
// source when first asked for.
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
  private decoded: string | undefined;
  constructor(
    readonly kind: "text" | "cdata",
    private readonly source: string,
    readonly start: number,
    readonly end: number,
  ) {}
  get value(): string {
    if (this.decoded === undefined) {
      const raw = this.kind === "text" ? this.source.slice(this.start, this.end) : this.source.slice(this.start + 9, this.end - 3);
      if (this.kind === "cdata") this.decoded = raw.includes("\r") ? raw.replace(/\r\n?/g, "\n") : raw;
      else this.decoded = raw.includes("&") || raw.includes("\r") ? decodeText(raw) : raw;
    }
    return this.decoded;
  }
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

const TEXT_PART = /\r\n?|&(?:#x([0-9A-Fa-f]+)|#([0-9]+)|(lt|gt|amp|quot|apos));/g;
const decodeText = (raw: string): string =>
  raw.replace(TEXT_PART, (_, hex?: string, decimal?: string, named?: string) => {
    if (hex !== undefined) return String.fromCodePoint(parseInt(hex, 16));
    if (decimal !== undefined) return String.fromCodePoint(parseInt(decimal, 10));
    return named !== undefined ? NAMED[named] : "\n";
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

/** The attributes of the well-formed start tag that spans [start, startTagEnd) of `source`. */
export function startTagAttributes(source: string, start: number, startTagEnd: number): Readonly<Record<string, string>> {
  let nameEnd = start + 1;
  while (nameEnd < startTagEnd && !isWhite(source.charCodeAt(nameEnd)) && source.charCodeAt(nameEnd) !== SLASH && source.charCodeAt(nameEnd) !== GT) nameEnd++;
  return readAttributes(source, nameEnd, startTagEnd - (source.charCodeAt(startTagEnd - 2) === SLASH ? 2 : 1));
}

const NAME_START = String.raw`:A-Z_a-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u02FF\u0370-\u037D\u037F-\u1FFF\u200C\u200D\u2070-\u218F\u2C00-\u2FEF\u3001-\uD7FF\uF900-\uFDCF\uFDF0-\uFFFD`;
const NAME_REST = String.raw`${NAME_START}\-.0-9\u00B7\u0300-\u036F\u203F\u2040`;
// Names outside the Basic Multilingual Plane are written as surrogate pairs.
const NAME = String.raw`(?:[${NAME_START}]|[\uD800-\uDB7F][\uDC00-\uDFFF])(?:[${NAME_REST}]|[\uD800-\uDB7F][\uDC00-\uDFFF])*`;
const NAME_AT = new RegExp(NAME, "y");
const PROCESSING_TARGET = new RegExp(`<\\?(${NAME})(?:[ \\t\\r\\n]|\\?>)`, "y");
const XML_DECLARATION = /<\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*(["'])1\.[0-9]+\1(?:[ \t\r\n]+encoding[ \t\r\n]*=[ \t\r\n]*(["'])[A-Za-z][A-Za-z0-9._-]*\2)?(?:[ \t\r\n]+standalone[ \t\r\n]*=[ \t\r\n]*(["'])(?:yes|no)\3)?[ \t\r\n]*\?>/y;
// Characters XML does not allow anywhere, and surrogates, which must come in pairs.
const NOT_A_CHARACTER = /[\x00-\x08\x0B\x0C\x0E-\x1F\uD800-\uDFFF\uFFFE\uFFFF]/g;
const REFERENCE = /&(?:#x([0-9A-Fa-f]+)|#([0-9]+)|(lt|gt|amp|quot|apos));|&/g;

const isCharacter = (c: number): boolean =>
  c === 0x9 || c === 0xa || c === 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
const isWhite = (c: number): boolean => c === 0x20 || c === 0x9 || c === 0xa || c === 0xd;
// Names are nearly always ASCII, told apart by a table; any other character goes to the pattern.
const ASCII_NAME = new Uint8Array(128);
for (let c = 0; c < 128; c++) {
  const ch = String.fromCharCode(c);
  ASCII_NAME[c] = /[:A-Z_a-z]/.test(ch) ? 2 : /[\-.0-9]/.test(ch) ? 1 : 0;
}

// A hash of the last ASCII name `nameEnd` read, -1 for any other name: a name met before is
// found again by it without being cut out of the text.
let nameHash = -1;

/** Just after the name that starts at `start`, or -1 when none does. */
function nameEnd(text: string, start: number): number {
  let c = text.charCodeAt(start);
  if (c < 128) {
    if (ASCII_NAME[c] !== 2) return -1;
    let hash = c;
    let at = start + 1;
    for (c = text.charCodeAt(at); c < 128 && ASCII_NAME[c] !== 0; c = text.charCodeAt(++at)) hash = (Math.imul(hash, 31) + c) & 0x3fffffff;
    // The end of the text reads as NaN, which ends the name too.
    if (!(c >= 128)) {
      nameHash = hash;
      return at;
    }
  }
  nameHash = -1;
  NAME_AT.lastIndex = start;
  return NAME_AT.test(text) ? NAME_AT.lastIndex : -1;
}

/** Whether the `length` characters at `a` and at `b` are the same. */
function sameAt(text: string, a: number, b: number, length: number): boolean {
  for (let k = 0; k < length; k++) if (text.charCodeAt(a + k) !== text.charCodeAt(b + k)) return false;
  return true;
}

/** What of a part `scanXml` reads into elements. */
export interface XmlScan {
  /**
   * Whether an element that stands inside no kept element is read, with all it holds; `open`
   * names the elements around it, outermost first, and `attribute` reads the value of one of
   * its attributes (both only during the call).
   */
  keep: (name: string, open: readonly string[], attribute: (name: string) => string | undefined) => boolean;
  /** Each kept element, once its end is read. */
  take: (element: XmlElement) => void;
}

/**
 * Checks a whole text (a leading byte-order mark allowed) and reads into elements only those
 * that `scan` keeps, so nothing is built for the rest of the part; throws `XmlSyntaxError` when
 * it is not well-formed, with a reason that starts with `fileName` and the line and column
 * when given. One forward pass checks what XML requires of a document without a DTD: one
 * root, every tag closed in order, names, unique attributes, quoted values without "<",
 * references that resolve to characters, comments, instructions and CDATA sections closed,
 * nothing but markup and white space around the root.
 */
export function scanXml(text: string, fileName: string | undefined, scan: XmlScan): void {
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

  // The next "&" and "]]>" at or after the last place looked at, `n` when there is none: each
  // is searched for from where the scan stands only once it has been passed, so finding them
  // costs one pass over the text however many text nodes and values there are.
  let nextAmpersand = -1;
  let nextCdataEnd = -1;
  const orEnd = (found: number) => (found < 0 ? n : found);
  // The next "<" likewise: the end of a value is checked against it, and the next tag is it.
  let nextTag = -1;
  /** Checks the references of the raw character data in [from, to). */
  const checkReferences = (from: number, to: number): void => {
    if (nextAmpersand < from) nextAmpersand = orEnd(text.indexOf("&", from));
    if (nextAmpersand >= to) return;
    REFERENCE.lastIndex = nextAmpersand;
    let m = REFERENCE.exec(text);
    for (; m && m.index < to; m = REFERENCE.exec(text)) {
      if (m[0] === "&") fail(m.index, "a reference that is not one of the five named entities or a character.");
      if (m[3] === undefined && !isCharacter(parseInt(m[1] ?? m[2], m[1] !== undefined ? 16 : 10))) {
        fail(m.index, "a character reference to a character XML does not allow.");
      }
    }
    nextAmpersand = m ? m.index : n;
  };

  // The elements outside every kept one are only names on this stack; `kept` holds the open
  // elements of the kept one being read.
  const open: string[] = [];
  const kept: Element[] = [];
  const names = new Map<string, [name: string, local: string]>();
  const byHash = new Map<number, [name: string, local: string]>();
  // The attributes of the start tag being read: where each name and value starts and ends.
  const attributeStarts: number[] = [];
  const attributeEnds: number[] = [];
  const valueStarts: number[] = [];
  const valueEnds: number[] = [];
  let count = 0;
  const attribute = (name: string): string | undefined => {
    for (let j = 0; j < count; j++) {
      if (attributeEnds[j] - attributeStarts[j] !== name.length || !text.startsWith(name, attributeStarts[j])) continue;
      const raw = text.slice(valueStarts[j], valueEnds[j]);
      return raw.includes("&") || /[\r\n\t]/.test(raw) ? decodeValue(raw) : raw;
    }
    return undefined;
  };
  let seenRoot = false;
  let seenDoctype = false;
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  XML_DECLARATION.lastIndex = at;
  if (text.startsWith("<?xml", at) && /[ \t\r\n?]/.test(text.charAt(at + 5))) {
    if (!XML_DECLARATION.test(text)) fail(at, "a malformed XML declaration.");
    at = XML_DECLARATION.lastIndex;
  }
  const add = (node: XmlNode) => {
    if (kept.length === 0) return;
    const parent = kept[kept.length - 1];
    if (parent.children === NO_CHILDREN) parent.children = [node];
    else parent.children.push(node);
  };

  while (at < n) {
    if (nextTag < at) nextTag = orEnd(text.indexOf("<", at));
    const tag = nextTag < n ? nextTag : -1;
    const textEnd = tag < 0 ? n : tag;
    if (textEnd > at) {
      if (open.length === 0 && kept.length === 0) {
        for (let k = at; k < textEnd; k++) if (!isWhite(text.charCodeAt(k))) fail(at, seenRoot ? "text after the root element." : "text outside the root element.");
      } else {
        if (nextCdataEnd < at) nextCdataEnd = orEnd(text.indexOf("]]>", at));
        if (nextCdataEnd < textEnd) fail(nextCdataEnd, 'the text "]]>" outside a CDATA section.');
        checkReferences(at, textEnd);
        if (kept.length > 0) add(new Characters("text", text, at, textEnd));
      }
    }
    if (tag < 0) break;
    const next = text.charCodeAt(tag + 1);
    if (next === SLASH) {
      const element = kept.length > 0 ? kept[kept.length - 1] : undefined;
      const name = element ? element.name : open.length > 0 ? open[open.length - 1] : undefined;
      let end = tag + 2 + (name?.length ?? 0);
      if (name === undefined || !text.startsWith(name, tag + 2)) return fail(tag, "unexpected close tag.");
      while (isWhite(text.charCodeAt(end))) end++;
      if (text.charCodeAt(end) !== GT) return fail(tag, "unexpected close tag.");
      at = end + 1;
      if (element) {
        kept.pop();
        element.endTagStart = tag;
        element.end = at;
        if (kept.length === 0) scan.take(element);
      } else open.pop();
    } else if (next === BANG) {
      if (text.startsWith("<!--", tag)) {
        const end = text.indexOf("-->", tag + 4);
        if (end < 0) fail(tag, "a comment that never ends.");
        if (text.indexOf("--", tag + 4) !== end) fail(tag, 'a comment holding "--".');
        at = end + 3;
        if (kept.length > 0) add({ kind: "markup", start: tag, end: at });
      } else if (text.startsWith("<![CDATA[", tag)) {
        if (open.length === 0 && kept.length === 0) fail(tag, "a CDATA section outside the root element.");
        const end = text.indexOf("]]>", tag + 9);
        if (end < 0) fail(tag, "a CDATA section that never ends.");
        at = end + 3;
        if (kept.length > 0) add(new Characters("cdata", text, tag, at));
      } else if (text.startsWith("<!DOCTYPE", tag)) {
        if (seenRoot || seenDoctype) fail(tag, "a document type declaration after the prolog.");
        seenDoctype = true;
        at = doctypeEnd(text, tag) ?? fail(tag, "a document type declaration that never ends.");
      } else {
        fail(tag, "unexpected markup.");
      }
    } else if (next === QUESTION) {
      PROCESSING_TARGET.lastIndex = tag;
      const m = PROCESSING_TARGET.exec(text);
      if (!m || m[1].toLowerCase() === "xml") fail(tag, "a malformed processing instruction.");
      const end = text.indexOf("?>", tag + 2);
      if (end < 0) fail(tag, "a processing instruction that never ends.");
      at = end + 2;
      if (kept.length > 0) add({ kind: "markup", start: tag, end: at });
    } else {
      if (seenRoot && open.length === 0 && kept.length === 0) fail(tag, "a second root element.");
      const nameStop = nameEnd(text, tag + 1);
      if (nameStop < 0) return fail(tag, "disallowed character in a tag name.");
      const hash = nameHash;
      let position = nameStop;
      count = 0;
      for (;;) {
        let k = position;
        while (isWhite(text.charCodeAt(k))) k++;
        if (k === position) break;
        const attributeEnd = nameEnd(text, k);
        if (attributeEnd < 0) break;
        let v = attributeEnd;
        while (isWhite(text.charCodeAt(v))) v++;
        if (text.charCodeAt(v) !== EQUALS) break;
        v++;
        while (isWhite(text.charCodeAt(v))) v++;
        const quote = text.charCodeAt(v);
        if (quote !== QUOTE && quote !== APOSTROPHE) break;
        const close = text.indexOf(quote === QUOTE ? '"' : "'", v + 1);
        if (close < 0) break;
        if (nextTag <= v) nextTag = orEnd(text.indexOf("<", v + 1));
        if (nextTag < close) break;
        checkReferences(v + 1, close);
        const length = attributeEnd - k;
        for (let j = 0; j < count; j++) {
          if (attributeEnds[j] - attributeStarts[j] === length && sameAt(text, attributeStarts[j], k, length)) {
            fail(position, `duplicate attribute: ${text.slice(k, attributeEnd)}.`);
          }
        }
        attributeStarts[count] = k;
        attributeEnds[count] = attributeEnd;
        valueStarts[count] = v + 1;
        valueEnds[count++] = close;
        position = close + 1;
      }
      let end = position;
      while (isWhite(text.charCodeAt(end))) end++;
      const selfClosing = text.charCodeAt(end) === SLASH;
      if (selfClosing) end++;
      if (text.charCodeAt(end) !== GT) return fail(position, "a malformed start tag.");
      at = end + 1;
      let shared = hash < 0 ? undefined : byHash.get(hash);
      if (!shared || shared[0].length !== nameStop - tag - 1 || !text.startsWith(shared[0], tag + 1)) {
        const written = text.slice(tag + 1, nameStop);
        shared = names.get(written);
        if (!shared) names.set(written, (shared = [written, written.slice(written.indexOf(":") + 1)]));
        if (hash >= 0) byHash.set(hash, shared);
      }
      const name = shared[0];
      seenRoot = true;
      if (kept.length > 0 || scan.keep(name, open, attribute)) {
        const element = new Element(text, name, shared[1], tag, at, selfClosing, kept.length > 0 ? kept[kept.length - 1] : undefined);
        add(element);
        if (!selfClosing) kept.push(element);
        else if (kept.length === 0) scan.take(element);
      } else if (!selfClosing) open.push(name);
    }
  }
  if (kept.length > 0) fail(n, `unclosed tag: ${kept[kept.length - 1].name}`);
  if (open.length > 0) fail(n, `unclosed tag: ${open[open.length - 1]}`);
  if (!seenRoot) throw new XmlSyntaxError(`${fileName ?? "That file"} is not well-formed XML: it has no root element.`);
}

/** The root element of a well-formed text, read whole; see `scanXml` for what is checked. */
export function parseXml(text: string, fileName?: string): XmlElement {
  let root: XmlElement | undefined;
  scanXml(text, fileName, { keep: () => true, take: (element) => (root = element) });
  return root!;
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
const GT = 0x3e;
const EQUALS = 0x3d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;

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

/** The first child element of `element` named `name`, as written with its prefix. */
export function firstChild(element: XmlElement, name: string): XmlElement | undefined {
  for (const child of element.children) if (child.kind === "element" && child.name === name) return child;
  return undefined;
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

// About this many characters to a piece of a spliced text.
const PIECE_LENGTH = 1 << 18;

/**
 * The source with the splices made, as pieces of a few hundred thousand characters that join
 * to it: a large text is encoded piece by piece rather than built whole, which costs a copy of
 * all of it. No piece ends inside a surrogate pair. The splices must not overlap.
 */
export function splicedPieces(source: string, splices: readonly Splice[]): string[] {
  const sorted = [...splices].sort((a, b) => a.start - b.start || a.end - b.end);
  const pieces: string[] = [];
  let parts: string[] = [];
  let length = 0;
  const add = (part: string) => {
    parts.push(part);
    length += part.length;
    if (length < PIECE_LENGTH) return;
    const piece = parts.join("");
    const last = piece.charCodeAt(piece.length - 1);
    // A high surrogate waits for the low one that follows it.
    const carried = last >= 0xd800 && last <= 0xdbff ? 1 : 0;
    pieces.push(piece.slice(0, piece.length - carried));
    parts = carried ? [piece.slice(-1)] : [];
    length = carried;
  };
  let at = 0;
  for (const s of sorted) {
    if (s.start < at) throw new Error(`overlapping edits at ${s.start}`);
    add(source.slice(at, s.start));
    add(s.text);
    at = s.end;
  }
  add(source.slice(at));
  if (parts.length > 0) pieces.push(parts.join(""));
  return pieces;
}

/** The source with the splices made; they must not overlap. */
export function applySplices(source: string, splices: readonly Splice[]): string {
  return splicedPieces(source, splices).join("");
}
