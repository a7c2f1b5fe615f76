// Word documents, presentations and workbooks: each paragraph, string item or inline cell is one
// segment. Its text elements are grouped into pieces of one formatting, split wherever a tab,
// break, field, note reference, link or change of formatting stands between them; the pieces
// are translated as one text with those boundaries kept, and each piece's translation goes
// back into its own text elements. Parts are read by an XML parser and changed by splicing
// at the parser's positions, so nothing else in them changes.
import { translateBoundedParagraphs } from "./boundaries";
import type { Role, TextPiece, Unit } from "./office-unit";
import type { FormatOptions } from "./segments";
import { escapeXmlText, hasLetter, isRtlText } from "./text";
import { type Splice, type XmlElement, applySplices, childElements, descendants, isElement, parseXml, textOf } from "./xml-tree";
import { DOCX_ROLES, LINK_FIELD, fieldSpans, markDocxRtl } from "./word";
import { rewriteZipText } from "./zip";

interface OfficeFormat {
  entries: RegExp;
  /** Present in every part that could hold a unit; other parts are not parsed. */
  hint: string;
  units: (root: XmlElement) => XmlElement[];
  role: (element: XmlElement) => Role;
  /** The formatting of a run, as far as it tells pieces apart. */
  runStyle: (run: XmlElement, xml: string) => string;
  /** Field marks (w:fldChar) delimit fields whose parts are kept as they are. */
  fields?: boolean;
  keep: (joined: string) => boolean;
  preserve: boolean;
  markRtl?: (unit: Unit) => Splice[];
}

const BOUNDARY = Symbol("boundary");

/** The unit's text pieces between boundaries; elements of other units are never entered. */
function readUnit(unit: XmlElement, xml: string, format: OfficeFormat): Unit {
  const tokens: (TextPiece | typeof BOUNDARY)[] = [];
  const fields = format.fields ? fieldSpans(unit, format.role) : new Map<XmlElement, XmlElement | null>();
  // Inside the kept part of a field nothing is text: until this mark, or `null` to the end.
  let keptUntil: XmlElement | null | undefined;
  // A formatting is its run's and containers' keys from the unit down, numbered as met, so
  // telling two apart costs the same at any depth.
  const styles = new Map<string, string>();
  const within = (style: string, key: string | number): string => {
    const path = `${style}|${key}`;
    let id = styles.get(path);
    if (id === undefined) styles.set(path, (id = String(styles.size)));
    return id;
  };
  // Depth first in document order without recursion, so no nesting can exhaust the stack.
  const pending: { element: XmlElement; style: string; run: XmlElement | undefined }[] = [];
  const enter = (element: XmlElement, style: string, run: XmlElement | undefined): void => {
    for (let k = element.children.length - 1; k >= 0; k--) {
      const child = element.children[k];
      if (isElement(child)) pending.push({ element: child, style, run });
    }
  };
  enter(unit, "", undefined);
  while (pending.length > 0) {
    const { element, style, run } = pending.pop()!;
    const role = format.role(element);
    if (keptUntil !== undefined) {
      if (element === keptUntil) keptUntil = undefined;
      else if (role === "run" || role === "container") enter(element, style, run);
      continue;
    }
    if (format.fields && element.name === "w:fldChar") {
      tokens.push(BOUNDARY);
      if (fields.has(element)) keptUntil = fields.get(element);
      continue;
    }
    switch (role) {
      case "text":
        if (!element.selfClosing) tokens.push({ element, text: textOf(element), style, run });
        break;
      case "run":
        enter(element, within(style, format.runStyle(element, xml)), element);
        break;
      case "container":
        enter(element, within(style, element.start), run);
        break;
      case "ignore":
        break;
      case "boundary":
        tokens.push(BOUNDARY);
    }
  }

  const pieces: TextPiece[][] = [];
  let cut = true;
  for (const token of tokens) {
    if (token === BOUNDARY) {
      cut = true;
      continue;
    }
    const current = pieces.at(-1);
    if (cut || !current || current[0].style !== token.style) pieces.push([token]);
    else current.push(token);
    cut = false;
  }
  return { element: unit, pieces };
}

/** rtl="1" on the paragraph's properties, which come first in a paragraph; a set value stays. */
function markPptxRtl(unit: Unit): Splice[] {
  const properties = childElements(unit.element).find((c) => c.name === "a:pPr");
  if (!properties) return [{ start: unit.element.startTagEnd, end: unit.element.startTagEnd, text: '<a:pPr rtl="1"/>' }];
  if ("rtl" in properties.attributes) return [];
  const at = properties.start + "<a:pPr".length;
  return [{ start: at, end: at, text: ' rtl="1"' }];
}

const PPTX_ROLES: Readonly<Record<string, Role>> = { "a:t": "text", "a:r": "run", "a:rPr": "ignore", "a:pPr": "ignore", "a:endParaRPr": "ignore" };
// Phonetic guides are readings of the text, kept as they are.
const XLSX_ROLES: Readonly<Record<string, Role>> = { t: "text", r: "run", rPr: "ignore", rPh: "ignore", phoneticPr: "ignore" };

// Spelling and editing marks of a presentation run, which do not change how it looks.
const VOLATILE_ATTRIBUTES = /\s(?:dirty|err|smtClean|smtId)="[^"]*"/g;
const withoutVolatile = (tag: string): string => tag.replace(VOLATILE_ATTRIBUTES, "");

/** The raw text of a run's properties, the same for runs formatted alike. */
const propertiesText = (name: string, clean: (tag: string) => string = (t) => t) => (run: XmlElement, xml: string): string => {
  const properties = childElements(run).find((c) => c.name === name);
  return properties ? clean(xml.slice(properties.start, properties.end)) : "";
};

const NUMBER_OR_MONEY = /^(?:[+\-]\s*)*(?:[$€£¥₹]\s*)?\d[\d.,\s']*(?:%\s*)?(?:[A-Z]{3})?$/;
const DATE = /^\d{1,4}(?:-\d{1,2}-|\/\d{1,2}\/|\.\d{1,2}\.)\d{1,4}(?:[ T]\d{1,2}:\d{2}(?::\d{2})?)?$/;

/** The patterns that a document's text reaches, for the test that proves them linear. */
export const TEXT_PATTERNS: readonly RegExp[] = [NUMBER_OR_MONEY, DATE, LINK_FIELD, VOLATILE_ATTRIBUTES];

export function isTranslatableCell(text: string): boolean {
  const trimmed = text.trim();
  return trimmed !== "" && !trimmed.startsWith("=") && hasLetter(trimmed) && !NUMBER_OR_MONEY.test(trimmed) && !DATE.test(trimmed);
}

const FORMATS: Record<"docx" | "pptx" | "xlsx", OfficeFormat> = {
  docx: {
    entries: /^word\/(?:document|header\d*|footer\d*|footnotes|endnotes)\.xml$/,
    hint: "<w:t",
    units: (root) => descendants(root, (e) => e.name === "w:p"),
    role: (e) => DOCX_ROLES[e.name] ?? "boundary",
    runStyle: propertiesText("w:rPr"),
    fields: true,
    keep: (joined) => joined.trim() !== "",
    preserve: true,
    markRtl: markDocxRtl,
  },
  pptx: {
    entries: /^ppt\/(?:slides\/slide\d+|notesSlides\/notesSlide\d+)\.xml$/,
    hint: "<a:t",
    units: (root) => descendants(root, (e) => e.name === "a:p"),
    role: (e) => PPTX_ROLES[e.name] ?? "boundary",
    runStyle: propertiesText("a:rPr", withoutVolatile),
    keep: hasLetter,
    preserve: false,
    markRtl: markPptxRtl,
  },
  xlsx: {
    entries: /^xl\/(?:sharedStrings|worksheets\/sheet[^/]*)\.xml$/,
    hint: "<t",
    units: (root) =>
      root.name === "sst"
        ? childElements(root).filter((e) => e.name === "si")
        : descendants(root, (e) => e.name === "c" && e.attributes.t === "inlineStr").flatMap((c) => childElements(c).filter((e) => e.name === "is")),
    role: (e) => XLSX_ROLES[e.name] ?? "boundary",
    runStyle: propertiesText("rPr"),
    keep: (joined) => isTranslatableCell(joined),
    preserve: true,
  },
};

const hasSpaceAttribute = (element: XmlElement): boolean => Object.keys(element.attributes).some((k) => k.includes("xml:space"));

/** The splices that put a piece's new text into its text elements: all of it into the first. */
function writePiece(piece: readonly TextPiece[], text: string, xml: string, preserve: boolean): Splice[] {
  return piece.map((p, k) => {
    const { element } = p;
    const content = escapeXmlText(k === 0 ? text : "");
    const startTag = xml.slice(element.start, element.startTagEnd);
    const tag = preserve && !hasSpaceAttribute(element) ? startTag.replace(/>$/, ' xml:space="preserve">') : startTag;
    return { start: element.start, end: element.endTagStart, text: tag + content };
  });
}

async function translateOffice(kind: keyof typeof FORMATS, bytes: Uint8Array, options: FormatOptions): Promise<Uint8Array> {
  const format = FORMATS[kind];
  return rewriteZipText(
    bytes,
    (name) => format.entries.test(name),
    async (texts) => {
      const parts = texts
        .filter(({ text }) => text.includes(format.hint))
        .map(({ name, text }) => {
          const root = parseXml(text, name);
          const units = format
            .units(root)
            .map((u) => readUnit(u, text, format))
            .filter((u) => u.pieces.length > 0 && format.keep(u.pieces.flat().map((p) => p.text).join("")));
          return { name, text, units };
        });
      const units = parts.flatMap((p) => p.units);
      const translations = await translateBoundedParagraphs(
        units.map((u) => u.pieces.map((piece) => piece.map((p) => p.text).join(""))),
        options,
      );

      const out = new Map<string, string>();
      let next = 0;
      for (const part of parts) {
        const splices: Splice[] = [];
        for (const unit of part.units) {
          const translated = translations[next++];
          let changed = false;
          unit.pieces.forEach((piece, k) => {
            const source = piece.map((p) => p.text).join("");
            if (translated[k] === source) return;
            changed = true;
            splices.push(...writePiece(piece, translated[k], part.text, format.preserve));
          });
          if (changed && format.markRtl && isRtlText(translated.join(""))) splices.push(...format.markRtl(unit));
        }
        if (splices.length > 0) out.set(part.name, applySplices(part.text, splices));
      }
      return out;
    },
  );
}

export const translateDocx = (bytes: Uint8Array, options: FormatOptions) => translateOffice("docx", bytes, options);
export const translatePptx = (bytes: Uint8Array, options: FormatOptions) => translateOffice("pptx", bytes, options);
export const translateXlsx = (bytes: Uint8Array, options: FormatOptions) => translateOffice("xlsx", bytes, options);
