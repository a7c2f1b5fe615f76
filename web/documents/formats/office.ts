// Word documents, presentations and workbooks: each paragraph, string item or inline cell is one
// segment. Its text elements are grouped into pieces of one formatting, split wherever a tab,
// break, field, note reference, link, code or change of formatting stands between them; each
// line of pieces is translated as one text with those boundaries kept, and each piece's
// translation goes back into its own text elements. Parts are read by an XML parser and changed
// by splicing at the parser's positions, so nothing else in them changes.
import { type Boundary, translateBoundedParagraphs } from "./boundaries";
import { type CodeRun, presentationCodeRun, wordCodeRuns } from "./code-runs";
import type { Role, TextPiece, Unit } from "./office-unit";
import type { FormatOptions } from "./segments";
import { escapeXmlText, hasLetter, isRtlText } from "./text";
import { type Splice, type XmlElement, childElements, descendants, firstChild, isElement, parseXml, scanXml, splicedPieces, startTagAttributes, textOf } from "./xml-tree";
import { DOCX_ROLES, LINK_FIELD, fieldSpans, markDocxRtl } from "./word";
import { type RequiredPart, rewriteZipText } from "./zip";

interface OfficeFormat {
  entries: RegExp;
  /** Present in every part that could hold a unit; other parts are not parsed. */
  hint: string;
  /** The outermost elements that hold units, among the elements `open` around them. */
  holds: (name: string, open: readonly string[], attribute: (name: string) => string | undefined) => boolean;
  /** The units in an element that holds them. */
  units: (holder: XmlElement) => XmlElement[];
  role: (element: XmlElement) => Role;
  /** The formatting of a run, as far as it tells pieces apart. */
  runStyle: (run: XmlElement, xml: string) => string;
  /** Field marks (w:fldChar) delimit fields whose parts are kept as they are. */
  fields?: boolean;
  keep: (joined: string) => boolean;
  preserve: boolean;
  /** The marks for a unit read again on its own, given where its text's runs start in it. */
  markRtl?: (unit: XmlElement, runs: ReadonlySet<number>) => Splice[];
  /** A boundary element that ends a line: a line break, a tab, a page or column break. */
  lineEnd?: (element: XmlElement) => Boundary | undefined;
  /** The part whose styles tell which runs are code, and the test they make. */
  styles?: string;
  codeRun?: (styles: string | undefined) => CodeRun;
}

interface Mark {
  boundary: Boundary;
  control: XmlElement | undefined;
}

/** A text element as the unit is read: its piece, its formatting and the control it stands in. */
interface TextToken {
  piece: TextPiece;
  style: string;
  control: XmlElement | undefined;
}

const STRENGTH: Readonly<Record<Boundary, number>> = { inline: 0, break: 1, separator: 2 };
const stronger = (a: Boundary, b: Boundary): Boundary => (STRENGTH[b] > STRENGTH[a] ? b : a);

/**
 * What stands between two pieces: the strongest of the marks between them. A line break at the
 * edge of a content control ends the line for good, since no sentence of the author's runs
 * from one control into another.
 */
function boundaryBetween(before: TextToken, marks: readonly Mark[], after: TextToken): Boundary {
  let boundary: Boundary = "inline";
  for (const mark of marks) {
    const own = mark.boundary === "break" && (mark.control !== before.control || mark.control !== after.control) ? "separator" : mark.boundary;
    boundary = stronger(boundary, own);
  }
  return boundary;
}

/** The unit's text pieces between boundaries; elements of other units are never entered. */
function readUnit(unit: XmlElement, xml: string, format: OfficeFormat, isCode: CodeRun | undefined): Unit {
  const tokens: (TextToken | Mark)[] = [];
  const fields = format.fields ? fieldSpans(unit, format.role) : new Map<XmlElement, XmlElement | null>();
  // Inside the kept part of a field nothing is text: until this mark, or `null` to the end.
  let keptUntil: XmlElement | null | undefined;
  interface Place {
    style: string;
    run: XmlElement | undefined;
    control: XmlElement | undefined;
    /** Inside a run the document sets as code: its text is kept as a boundary. */
    code: boolean;
  }
  const mark = (boundary: Boundary, place: Place) => tokens.push({ boundary, control: place.control });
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
  const pending: { element: XmlElement; place: Place }[] = [];
  const enter = (element: XmlElement, place: Place): void => {
    for (let k = element.children.length - 1; k >= 0; k--) {
      const child = element.children[k];
      if (isElement(child)) pending.push({ element: child, place });
    }
  };
  enter(unit, { style: "", run: undefined, control: undefined, code: false });
  while (pending.length > 0) {
    const { element, place } = pending.pop()!;
    const role = format.role(element);
    if (keptUntil !== undefined) {
      if (element === keptUntil) keptUntil = undefined;
      else if (role === "run" || role === "container") enter(element, place);
      continue;
    }
    if (format.fields && element.name === "w:fldChar") {
      mark("inline", place);
      if (fields.has(element)) keptUntil = fields.get(element);
      continue;
    }
    switch (role) {
      case "text":
        if (place.code) mark("inline", place);
        else if (!element.selfClosing) {
          const piece = { start: element.start, startTagEnd: element.startTagEnd, endTagStart: element.endTagStart, text: textOf(element), run: place.run?.start };
          tokens.push({ piece, style: place.style, control: place.control });
        }
        break;
      case "run":
        enter(element, {
          ...place,
          style: within(place.style, format.runStyle(element, xml)),
          run: element,
          code: place.code || (isCode?.(element, unit) ?? false),
        });
        break;
      case "container":
        enter(element, {
          ...place,
          style: within(place.style, element.start),
          control: element.name === "w:sdt" ? element : place.control,
        });
        break;
      case "ignore":
        break;
      case "boundary":
        mark(format.lineEnd?.(element) ?? "inline", place);
    }
  }

  const pieces: TextPiece[][] = [];
  const boundaries: Boundary[] = [];
  let marks: Mark[] = [];
  let last: TextToken | undefined;
  for (const token of tokens) {
    if (!("piece" in token)) {
      marks.push(token);
      continue;
    }
    if (last && marks.length === 0 && last.style === token.style) pieces[pieces.length - 1].push(token.piece);
    else {
      if (last) boundaries.push(boundaryBetween(last, marks, token));
      pieces.push([token.piece]);
    }
    last = token;
    marks = [];
  }
  // Lists grown by pushing keep room to grow; the unit outlives its reading, so it keeps copies
  // just long enough.
  return { start: unit.start, end: unit.end, pieces: pieces.map((p) => p.slice()), boundaries: boundaries.slice() };
}

/** rtl="1" on the paragraph's properties, which come first in a paragraph; a set value stays. */
function markPptxRtl(paragraph: XmlElement): Splice[] {
  const properties = firstChild(paragraph, "a:pPr");
  if (!properties) return [{ start: paragraph.startTagEnd, end: paragraph.startTagEnd, text: '<a:pPr rtl="1"/>' }];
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
  const properties = firstChild(run, name);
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

/** Word's line breaks: a page or column break ends the line as a tab does. */
function wordLineEnd(element: XmlElement): Boundary | undefined {
  if (element.name === "w:br") return ["page", "column"].includes(element.attributes["w:type"] ?? "") ? "separator" : "break";
  if (element.name === "w:cr") return "break";
  if (element.name === "w:tab" || element.name === "w:ptab") return "separator";
  return undefined;
}

const FORMATS: Record<"docx" | "pptx" | "xlsx", OfficeFormat> = {
  docx: {
    entries: /^word\/(?:document|header\d*|footer\d*|footnotes|endnotes)\.xml$/,
    hint: "<w:t",
    holds: (name) => name === "w:p",
    units: (holder) => descendants(holder, (e) => e.name === "w:p"),
    role: (e) => DOCX_ROLES[e.name] ?? "boundary",
    runStyle: propertiesText("w:rPr"),
    fields: true,
    keep: (joined) => joined.trim() !== "",
    preserve: true,
    markRtl: markDocxRtl,
    lineEnd: wordLineEnd,
    styles: "word/styles.xml",
    codeRun: wordCodeRuns,
  },
  pptx: {
    entries: /^ppt\/(?:slides\/slide\d+|notesSlides\/notesSlide\d+)\.xml$/,
    hint: "<a:t",
    holds: (name) => name === "a:p",
    units: (holder) => descendants(holder, (e) => e.name === "a:p"),
    role: (e) => PPTX_ROLES[e.name] ?? "boundary",
    runStyle: propertiesText("a:rPr", withoutVolatile),
    keep: hasLetter,
    preserve: false,
    markRtl: markPptxRtl,
    lineEnd: (e) => (e.name === "a:br" ? "break" : undefined),
    codeRun: () => presentationCodeRun,
  },
  xlsx: {
    entries: /^xl\/(?:sharedStrings|worksheets\/sheet[^/]*)\.xml$/,
    hint: "<t",
    // A shared strings part's items, or a sheet's cells of inline strings.
    holds: (name, open, attribute) => (open[0] === "sst" ? open.length === 1 && name === "si" : name === "c" && attribute("t") === "inlineStr"),
    units: (holder) =>
      holder.name === "si"
        ? [holder]
        : descendants(holder, (e) => e.name === "c" && e.attributes.t === "inlineStr").flatMap((c) => childElements(c).filter((e) => e.name === "is")),
    role: (e) => XLSX_ROLES[e.name] ?? "boundary",
    runStyle: propertiesText("rPr"),
    keep: (joined) => isTranslatableCell(joined),
    preserve: true,
  },
};

function joinedText(unit: Unit): string {
  let text = "";
  for (const piece of unit.pieces) for (const p of piece) text += p.text;
  return text;
}

const hasSpaceAttribute = (xml: string, p: TextPiece): boolean => Object.keys(startTagAttributes(xml, p.start, p.startTagEnd)).some((k) => k.includes("xml:space"));

/** The splices that put a piece's new text into its text elements: all of it into the first. */
function writePiece(piece: readonly TextPiece[], text: string, xml: string, preserve: boolean): Splice[] {
  return piece.map((p, k) => {
    const content = escapeXmlText(k === 0 ? text : "");
    const startTag = xml.slice(p.start, p.startTagEnd);
    const tag = preserve && !hasSpaceAttribute(xml, p) ? startTag.replace(/>$/, ' xml:space="preserve">') : startTag;
    return { start: p.start, end: p.endTagStart, text: tag + content };
  });
}

/** The right-to-left marks of a unit, read again from its part on its own. */
function rtlMarks(mark: NonNullable<OfficeFormat["markRtl"]>, xml: string, unit: Unit): Splice[] {
  const runs = new Set(unit.pieces.flat().flatMap((p) => (p.run === undefined ? [] : [p.run - unit.start])));
  return mark(parseXml(xml.slice(unit.start, unit.end)), runs).map((s) => ({ start: s.start + unit.start, end: s.end + unit.start, text: s.text }));
}

// The parts without which a package holds nothing of its format to translate.
const MAIN_PARTS: Record<keyof typeof FORMATS, RequiredPart> = {
  docx: { test: (name) => name === "word/document.xml", missing: "word/document.xml, the part that holds a Word document's text", format: "DOCX" },
  pptx: { test: (name) => FORMATS.pptx.entries.test(name), missing: "slide (ppt/slides/slide1.xml and on)", format: "PPTX" },
  xlsx: { test: (name) => FORMATS.xlsx.entries.test(name), missing: "sheet or shared strings (xl/worksheets/sheet1.xml, xl/sharedStrings.xml)", format: "XLSX" },
};

async function translateOffice(kind: keyof typeof FORMATS, bytes: Uint8Array, options: FormatOptions): Promise<Uint8Array> {
  const format = FORMATS[kind];
  return rewriteZipText(
    bytes,
    (name) => format.entries.test(name) || name === format.styles,
    async (texts) => {
      const isCode = format.codeRun?.(texts.find((t) => t.name === format.styles)?.text);
      const parts = texts
        .filter(({ name, text }) => format.entries.test(name) && text.includes(format.hint))
        .map(({ name, text }) => {
          const units: Unit[] = [];
          scanXml(text, name, {
            keep: format.holds,
            take: (holder) => {
              for (const element of format.units(holder)) {
                const unit = readUnit(element, text, format, isCode);
                if (unit.pieces.length > 0 && format.keep(joinedText(unit))) units.push(unit);
              }
            },
          });
          return { name, text, units };
        });
      const units = parts.flatMap((p) => p.units);
      const translations = await translateBoundedParagraphs(
        units.map((u) => u.pieces.map((piece) => piece.map((p) => p.text).join(""))),
        options,
        { boundaries: units.map((u) => u.boundaries), breaksInText: true },
      );

      const out = new Map<string, string[]>();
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
          if (changed && format.markRtl && isRtlText(translated.join(""))) splices.push(...rtlMarks(format.markRtl, part.text, unit));
        }
        if (splices.length > 0) out.set(part.name, splicedPieces(part.text, splices));
      }
      return out;
    },
    { required: MAIN_PARTS[kind] },
  );
}

export const translateDocx = (bytes: Uint8Array, options: FormatOptions) => translateOffice("docx", bytes, options);
export const translatePptx = (bytes: Uint8Array, options: FormatOptions) => translateOffice("pptx", bytes, options);
export const translateXlsx = (bytes: Uint8Array, options: FormatOptions) => translateOffice("xlsx", bytes, options);
