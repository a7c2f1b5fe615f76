// XLIFF 1.2 and 2.0: targets are written beside their sources with the inline codes kept as
// tokens the engine cannot touch; locked segments stay exactly as they are. The file is read
// in its own encoding with an XML parser and edited in place, so everything not rewritten
// keeps its bytes.
import { type FormatOptions, translateSegments } from "./segments";
import { escapeXmlText } from "./text";
import { decodeXmlFile, encodeXmlFile } from "./xml-encoding";
import { type XmlElement, applySplices, childElements, descendants, parseXml } from "./xml-tree";

export type XliffVersion = "1.2" | "2.0";

export class XliffUnreadableError extends Error {
  override name = "XliffUnreadableError";
  constructor() {
    super(
      "That file could not be read as XLIFF — no translatable segments were found. Check it opens in your CAT tool, and that the extension matches the format.",
    );
  }
}

const escapeAttribute = (value: string): string => escapeXmlText(value).replace(/"/g, "&quot;");
const isSpace = (c: string | undefined): boolean => c === " " || c === "\t" || c === "\n" || c === "\r";

/**
 * The start tag with the attribute set to the value, replaced in place or appended. The tag
 * is well-formed (the parser read it), so a walk over name="value" pairs finds the attribute
 * even when other values hold ">", quotes of the other kind or the same name as text.
 */
export function setAttribute(tag: string, name: string, value: string): string {
  const quoted = `"${escapeAttribute(value)}"`;
  let i = 1;
  while (i < tag.length && !isSpace(tag[i]) && tag[i] !== "/" && tag[i] !== ">") i++;
  for (;;) {
    while (isSpace(tag[i])) i++;
    const nameStart = i;
    while (i < tag.length && !isSpace(tag[i]) && tag[i] !== "=" && tag[i] !== "/" && tag[i] !== ">") i++;
    if (i === nameStart) break;
    const attribute = tag.slice(nameStart, i);
    while (i < tag.length && tag[i] !== "'" && tag[i] !== '"') i++;
    const close = i < tag.length ? tag.indexOf(tag[i], i + 1) : -1;
    if (close < 0) break;
    if (attribute === name) return tag.slice(0, i) + quoted + tag.slice(close + 1);
    i = close + 1;
  }
  const ending = tag.endsWith("/>") ? 2 : 1;
  let cut = tag.length - ending;
  while (isSpace(tag[cut - 1])) cut--;
  return `${tag.slice(0, cut)} ${name}=${quoted}${tag.slice(tag.length - ending)}`;
}

/** An inline code: kept whole, or one half of an element whose content is text. */
export interface InlineToken {
  markup: string;
  /** For the halves of a pair: the pair's number, and whether this half opens it. */
  pair?: { id: number; opens: boolean };
  /** Source text that reads as a placeholder, shielded like a code so it cannot be taken for one. */
  literal?: true;
}

export interface ShieldedSource {
  /** The text sent: codes as placeholders, text decoded. */
  text: string;
  /** The text alone, for a translation without codes. */
  plain: string;
  tokens: InlineToken[];
}

const xliffPlaceholder = (k: number): string => `⟦${k}⟧`;
const PLACEHOLDER = /⟦(\d+)⟧/g;

/**
 * Whether an inline element's content is text to translate between two tokens: the paired
 * codes of each version, and markers that do not protect their content. Everything else
 * (native-code elements, placeholders, elements of other vocabularies) is one token.
 */
function isPaired(element: XmlElement, version: XliffVersion): boolean {
  if (element.selfClosing) return false;
  if (element.local === "mrk") return element.attributes.translate !== "no" && element.attributes.mtype !== "protected";
  return element.local === (version === "1.2" ? "g" : "pc");
}

export function shieldInlineTags(file: string, source: XmlElement, version: XliffVersion): ShieldedSource {
  const shielded: ShieldedSource = { text: "", plain: "", tokens: [] };
  let pairs = 0;
  const token = (markup: string, pair?: InlineToken["pair"]) => {
    shielded.text += xliffPlaceholder(shielded.tokens.length);
    shielded.tokens.push(pair ? { markup, pair } : { markup });
  };
  const walk = (element: XmlElement) => {
    for (const node of element.children) {
      if (node.kind === "text" || node.kind === "cdata") {
        let at = 0;
        for (const match of node.value.matchAll(PLACEHOLDER)) {
          shielded.text += node.value.slice(at, match.index);
          shielded.text += xliffPlaceholder(shielded.tokens.length);
          shielded.tokens.push({ markup: escapeXmlText(match[0]), literal: true });
          at = match.index + match[0].length;
        }
        shielded.text += node.value.slice(at);
        shielded.plain += node.value;
      } else if (node.kind === "element" && isPaired(node, version)) {
        const id = pairs++;
        token(file.slice(node.start, node.startTagEnd), { id, opens: true });
        walk(node);
        token(file.slice(node.endTagStart, node.end), { id, opens: false });
      } else {
        token(file.slice(node.start, node.end));
      }
    }
  };
  walk(source);
  return shielded;
}

/** Tokens back in place of their placeholders; undefined when one is missing or pairs would not nest. */
export function restoreInlineTags(translation: string, tokens: readonly InlineToken[]): string | undefined {
  const used = new Set<number>();
  const open: number[] = [];
  let nested = true;
  let out = "";
  let at = 0;
  for (const match of translation.matchAll(PLACEHOLDER)) {
    out += escapeXmlText(translation.slice(at, match.index));
    at = match.index + match[0].length;
    const k = Number(match[1]);
    if (k >= tokens.length || used.has(k)) continue;
    used.add(k);
    const { markup, pair } = tokens[k];
    out += markup;
    if (pair?.opens) open.push(pair.id);
    else if (pair && open.pop() !== pair.id) nested = false;
  }
  out += escapeXmlText(translation.slice(at));
  return used.size === tokens.length && nested && open.length === 0 ? out : undefined;
}

interface XliffSegment {
  source: XmlElement;
  target: XmlElement | undefined;
  /** The 2.0 segment element, which carries the state. */
  segment: XmlElement | undefined;
  locked: boolean;
}

/** An element's translate setting as the nearest element that states one says. */
function translatable(element: XmlElement): boolean {
  for (let e: XmlElement | undefined = element; e; e = e.parent) {
    const translate = e.attributes.translate;
    if (translate !== undefined) return translate !== "no";
  }
  return true;
}

/** The source of a unit or segment and the first target after it (never one inside alt-trans). */
function pairOf(container: XmlElement): { source: XmlElement; target: XmlElement | undefined } | undefined {
  const source = childElements(container, "source")[0];
  if (!source || source.selfClosing) return undefined;
  const target = childElements(container, "target").find((t) => t.start > source.start);
  return { source, target };
}

export function xliffVersion(root: XmlElement): XliffVersion | undefined {
  const declared = root.local === "xliff" ? root.attributes.version : undefined;
  if (declared?.startsWith("2")) return "2.0";
  if (declared?.startsWith("1")) return "1.2";
  if (descendants(root, "trans-unit").length) return "1.2";
  if (descendants(root, "unit").length) return "2.0";
  return undefined;
}

export function readXliffSegments(root: XmlElement, version: XliffVersion): XliffSegment[] {
  if (version === "1.2") {
    return descendants(root, "trans-unit").flatMap((unit) => {
      const pair = pairOf(unit);
      if (!pair) return [];
      const state = pair.target?.attributes.state;
      const locked = !translatable(unit) || state === "final" || state === "signed-off";
      return [{ ...pair, segment: undefined, locked }];
    });
  }
  return descendants(root, "unit").flatMap((unit) =>
    childElements(unit, "segment").flatMap((segment) => {
      const pair = pairOf(segment);
      if (!pair) return [];
      const locked = !translatable(unit) || segment.attributes.state === "final";
      return [{ ...pair, segment, locked }];
    }),
  );
}

interface Edit {
  start: number;
  end: number;
  text: string;
}

const startTag = (file: string, element: XmlElement): string => file.slice(element.start, element.startTagEnd);
const primaryLanguage = (tag: string): string => tag.split(/[-_]/)[0].toLowerCase();

/**
 * The run's language written where the file names its target language (each 1.2 file
 * element, the 2.0 root), so the targets are not labelled as another language. A file that
 * named another one is still translated, and the user is told.
 */
function targetLanguageEdits(file: string, root: XmlElement, version: XliffVersion, options: FormatOptions): Edit[] {
  const target = options.target;
  if (!target) return [];
  const [holders, attribute] = version === "1.2" ? [descendants(root, "file"), "target-language"] : [[root], "trgLang"];
  const others = new Set<string>();
  const edits = holders.flatMap((element) => {
    const declared = element.attributes[attribute];
    if (declared !== undefined && primaryLanguage(declared) === primaryLanguage(target)) return [];
    if (declared !== undefined && declared.trim() !== "") others.add(declared);
    return [{ start: element.start, end: element.startTagEnd, text: setAttribute(startTag(file, element), attribute, target) }];
  });
  for (const declared of others) {
    options.onNotice?.(
      `The file named "${declared}" as its target language; its targets are now in "${target}", and the file says so.`,
    );
  }
  return edits;
}

function lineIndent(text: string, at: number): string | undefined {
  const lineStart = text.lastIndexOf("\n", at - 1) + 1;
  const before = text.slice(lineStart, at);
  return /^[ \t]*$/.test(before) ? before : undefined;
}

function targetEdit(file: string, segment: XliffSegment, version: XliffVersion, content: string): Edit {
  const { source, target } = segment;
  if (target) {
    let tag = startTag(file, target);
    if (target.selfClosing) tag = tag.slice(0, -2).trimEnd() + ">";
    if (version === "1.2") tag = setAttribute(tag, "state", "translated");
    return { start: target.start, end: target.end, text: `${tag}${content}</${target.name}>` };
  }
  const name = source.name.slice(0, -"source".length) + "target";
  const tag = version === "1.2" ? `<${name} state="translated">` : `<${name}>`;
  const indent = lineIndent(file, source.start);
  const lead = indent !== undefined ? "\n" + indent : "";
  return { start: source.end, end: source.end, text: `${lead}${tag}${content}</${name}>` };
}

export async function translateXliff(bytes: Uint8Array, options: FormatOptions): Promise<Uint8Array> {
  const read = decodeXmlFile(bytes, "XLIFF");
  const file = read.text;
  if (file.trim() === "") return bytes;
  if (!/<(?:[\w.-]+:)?(?:xliff|trans-unit|unit)\b/.test(file)) throw new XliffUnreadableError();
  const root = parseXml(file);
  const version = xliffVersion(root);
  if (!version) throw new XliffUnreadableError();

  const open = readXliffSegments(root, version)
    .filter((s) => !s.locked)
    .map((segment) => ({ segment, shielded: shieldInlineTags(file, segment.source, version) }))
    .filter((s) => s.shielded.text.trim() !== "" || s.shielded.tokens.length > 0);
  if (open.length === 0) return bytes;

  const translations = await translateSegments(
    open.map((s) => s.shielded.text),
    options,
  );
  const inner = open.map((s, k) => restoreInlineTags(translations[k], s.shielded.tokens));
  const fallback = open.flatMap((s, k) => (inner[k] === undefined ? [k] : []));
  if (fallback.length) {
    const plain = await translateSegments(
      fallback.map((k) => open[k].shielded.plain),
      options,
    );
    fallback.forEach((k, i) => {
      const codes = open[k].shielded.tokens.filter((t) => !t.literal);
      inner[k] = escapeXmlText(plain[i]) + codes.map((t) => t.markup).join("");
    });
  }

  const edits = targetLanguageEdits(file, root, version, options);
  open.forEach(({ segment }, k) => {
    if (segment.segment) {
      const tag = startTag(file, segment.segment);
      edits.push({ start: segment.segment.start, end: segment.segment.startTagEnd, text: setAttribute(tag, "state", "translated") });
    }
    edits.push(targetEdit(file, segment, version, inner[k]!));
  });
  return encodeXmlFile(applySplices(file, edits), read.encoding);
}
