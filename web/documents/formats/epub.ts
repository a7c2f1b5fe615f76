// EPUB: the text blocks of every chapter, the book title and the navigation labels are
// translated; markup, inline formatting, scripts, styles and code stay as they are.
import { decodeHTMLStrict } from "entities";

import { type Boundary, translateBoundedParagraphs } from "./boundaries";
import type { FormatOptions } from "./segments";
import { decodeEntities, escapeXmlText, hasLetter, isRtlText } from "./text";
import { type Splice, applySplices } from "./xml-tree";
import { rewriteZipText } from "./zip";

export const EPUB_SKIP_TAGS: ReadonlySet<string> = new Set(["script", "style", "pre", "code"]);
export const EPUB_VOID_TAGS: ReadonlySet<string> = new Set(
  "area base br col embed hr img input link meta source track wbr".split(" "),
);

/**
 * Elements that stand inside a line of text. A translation keeps them in place as boundaries;
 * any other element (a paragraph, a nested list, a table, a division) holds text of its own and
 * ends the stretch of text before it, so no translation runs across block structure.
 */
export const EPUB_INLINE_TAGS: ReadonlySet<string> = new Set(
  ("a abbr b bdi bdo big br cite code data del dfn em font i img ins kbd mark q rb rp rt rtc ruby s samp " +
    "small span strike strong sub sup time tt u var wbr").split(" "),
);

export interface TextNode {
  start: number;
  end: number;
  text: string;
  /** A line break stands between this node and the one before it in its stretch. */
  afterBreak?: boolean;
}

/** A stretch of a block's text between nested structure: its text nodes, with inline markup between them. */
export type Block = TextNode[];

/** The end of a tag starting at `at`: the first ">" outside quoted attribute values, or -1. */
function tagEnd(text: string, at: number): number {
  let quote = "";
  for (let i = at + 1; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === quote) quote = "";
    } else if (c === '"' || c === "'") quote = c;
    else if (c === ">") return i;
  }
  return -1;
}

/** Never read: code, and the chapter's title, which is metadata rather than the page. */
const UNREAD_TAGS: ReadonlySet<string> = new Set([...EPUB_SKIP_TAGS, "title"]);

/**
 * The stretches of text of a chapter. Every element that is not inline holds its own text, so
 * text standing directly in a division, a section or the body is read as a paragraph's is.
 */
export function findBlocks(text: string): Block[] {
  const open: { name: string; stretches: TextNode[][]; cut: boolean; breakPending: boolean }[] = [];
  // How many elements of each name are open: an unmatched closing tag is known at once, and
  // the stack is searched only when the search will end in a match.
  const openCount = new Map<string, number>();
  const closed: TextNode[][] = [];
  let skipDepth = 0;
  let at = 0;
  const innermost = () => open[open.length - 1];
  const cut = () => {
    if (open.length) innermost().cut = true;
  };
  const addNode = (start: number, end: number) => {
    if (!open.length || skipDepth > 0 || end <= start) return;
    const block = innermost();
    if (block.cut || block.stretches.length === 0) block.stretches.push([]);
    block.cut = false;
    const stretch = block.stretches[block.stretches.length - 1];
    // Chapters may use every HTML named entity (XHTML 1.1 declares them in its DTD): each is read
    // as its character, which a rewritten node then holds as written.
    const node: TextNode = { start, end, text: decodeHTMLStrict(text.slice(start, end)) };
    if (block.breakPending && stretch.length > 0) node.afterBreak = true;
    block.breakPending = false;
    stretch.push(node);
  };
  const close = () => {
    const block = open.pop()!;
    openCount.set(block.name, openCount.get(block.name)! - 1);
    for (const stretch of block.stretches) closed.push(stretch);
  };
  for (;;) {
    const lt = text.indexOf("<", at);
    if (lt < 0) {
      addNode(at, text.length);
      break;
    }
    addNode(at, lt);
    if (text.startsWith("<!--", lt)) {
      const end = text.indexOf("-->", lt + 4);
      at = end < 0 ? text.length : end + 3;
      continue;
    }
    if (text.startsWith("<![CDATA[", lt)) {
      const end = text.indexOf("]]>", lt + 9);
      at = end < 0 ? text.length : end + 3;
      continue;
    }
    const end = tagEnd(text, lt);
    if (end < 0) break;
    at = end + 1;
    const tag = text.slice(lt, end + 1);
    if (tag[1] === "!" || tag[1] === "?") continue;
    const m = tag.match(/^<(\/?)([A-Za-z][A-Za-z0-9-]*)/);
    if (!m) continue;
    const closing = m[1] === "/";
    const name = m[2].toLowerCase();
    const selfClosing = tag.endsWith("/>") || EPUB_VOID_TAGS.has(name);
    const inline = EPUB_INLINE_TAGS.has(name);
    if (skipDepth === 0 && !inline) cut();
    if (UNREAD_TAGS.has(name)) {
      if (closing) skipDepth = Math.max(0, skipDepth - 1);
      else if (!selfClosing) skipDepth++;
    } else if (inline) {
      if (name === "br" && !closing && skipDepth === 0 && open.length) innermost().breakPending = true;
      continue;
    } else if (!closing) {
      if (!selfClosing && skipDepth === 0) {
        open.push({ name, stretches: [], cut: false, breakPending: false });
        openCount.set(name, (openCount.get(name) ?? 0) + 1);
      }
    } else if ((openCount.get(name) ?? 0) > 0 && skipDepth === 0) {
      while (innermost().name !== name) close();
      close();
      cut();
    }
  }
  while (open.length) close();
  return closed
    .filter((nodes) => nodes.length > 0 && hasLetter(nodes.map((n) => n.text).join("")))
    .sort((a, b) => a[0].start - b[0].start);
}

/** Each element `name` as one block of one text node. */
function findElementBlocks(text: string, name: string): Block[] {
  const blocks: Block[] = [];
  const open = `<${name}`;
  for (let at = text.indexOf(open); at >= 0; at = text.indexOf(open, at)) {
    const end = tagEnd(text, at);
    if (end < 0) break;
    const named = /[\s>/]/.test(text[at + open.length]);
    at = end + 1;
    if (!named || text[end - 1] === "/") continue;
    const close = text.indexOf(`</${name}>`, at);
    if (close < 0) break;
    const node = { start: at, end: close, text: decodeEntities(text.slice(at, close)) };
    if (hasLetter(node.text)) blocks.push([node]);
    at = close;
  }
  return blocks;
}

const isChapter = (name: string): boolean => /\.(?:xhtml|html|htm)$/i.test(name);

function blocksOf(name: string, text: string): Block[] {
  if (isChapter(name)) return findBlocks(text);
  if (/\.opf$/i.test(name)) return findElementBlocks(text, "dc:title");
  if (/\.ncx$/i.test(name)) return findElementBlocks(text, "text");
  return [];
}

export function markEpubRtl(text: string): string {
  const start = text.search(/<html[\s>/]/i);
  const end = start < 0 ? -1 : tagEnd(text, start);
  if (end < 0 || /\sdir\s*=/i.test(text.slice(start, end))) return text;
  const close = text[end - 1] === "/" ? end - 1 : end;
  let cut = close;
  while (/\s/.test(text[cut - 1])) cut--;
  return `${text.slice(0, cut)} dir="rtl"${text.slice(close)}`;
}

export async function translateEpub(bytes: Uint8Array, options: FormatOptions): Promise<Uint8Array> {
  const wanted = (name: string) => isChapter(name) || /\.(?:opf|ncx)$/i.test(name);
  return rewriteZipText(
    bytes,
    wanted,
    async (texts) => {
      const files = texts.map((t) => ({ ...t, blocks: blocksOf(t.name, t.text) }));
      const all = files.flatMap((f) => f.blocks);
      // A line break ends a line, so no word of the translation moves across it.
      const translations = await translateBoundedParagraphs(
        all.map((b) => b.map((n) => n.text)),
        options,
        { boundaries: all.map((b) => b.slice(1).map((n): Boundary => (n.afterBreak ? "break" : "inline"))) },
      );
      const out = new Map<string, string>();
      let k = 0;
      for (const file of files) {
        if (file.blocks.length === 0) continue;
        const edits: Splice[] = [];
        let joined = "";
        for (const block of file.blocks) {
          const pieces = translations[k++];
          joined += pieces.join("");
          // A node whose text came back as it was keeps its bytes, entities and all.
          block.forEach((node, j) => {
            if (pieces[j] !== node.text) edits.push({ start: node.start, end: node.end, text: escapeXmlText(pieces[j]) });
          });
        }
        const text = applySplices(file.text, edits);
        out.set(file.name, isChapter(file.name) && isRtlText(joined) ? markEpubRtl(text) : text);
      }
      return out;
    },
    { storedFirst: "mimetype", required: { test: wanted, missing: "chapter, package or table of contents (.xhtml, .opf or .ncx part)", format: "EPUB" } },
  );
}
