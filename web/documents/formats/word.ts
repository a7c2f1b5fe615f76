// What Word's paragraphs hold beyond their text: the elements a paragraph's text flows
// through or around, its fields, and the marks that make a paragraph and its runs right to left.
import type { Role } from "./office-unit";
import { type Splice, type XmlElement, childElements, descendants, firstChild, textOf } from "./xml-tree";

const FALSE_VALUES = new Set(["0", "false", "off"]);
const isOff = (element: XmlElement, attribute: string): boolean => FALSE_VALUES.has(element.attributes[attribute] ?? "");

/**
 * Where a child named `name` goes among the children of `parent` so that the schema's order
 * of `order` holds: before the first child that the order puts after it.
 */
function orderedPlace(parent: XmlElement, order: readonly string[], name: string): number {
  const rank = order.indexOf(name);
  for (const child of childElements(parent)) {
    if (order.indexOf(child.name) > rank) return child.start;
  }
  return parent.endTagStart;
}

/** The paragraph properties in the order their schema gives them. */
export const PARAGRAPH_PROPERTY_ORDER = [
  "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
  "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
  "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
  "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
  "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr",
  "w:sectPr", "w:pPrChange",
] as const;

/** The run properties in the order their schema gives them. */
export const RUN_PROPERTY_ORDER = [
  "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
  "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
  "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
  "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
  "w:specVanish", "w:oMath", "w:rPrChange",
] as const;

/**
 * Sets an on/off property in the properties element `propertiesName` that is the first child of
 * `owner`, creating what is missing in the schema's order; a property switched off is switched on.
 */
function switchOn(owner: XmlElement, propertiesName: string, name: string, order: readonly string[]): Splice | undefined {
  const tag = `<${name}/>`;
  const properties = firstChild(owner, propertiesName);
  if (!properties) return { start: owner.startTagEnd, end: owner.startTagEnd, text: `<${propertiesName}>${tag}</${propertiesName}>` };
  if (properties.selfClosing) return { start: properties.start, end: properties.end, text: `<${propertiesName}>${tag}</${propertiesName}>` };
  const present = firstChild(properties, name);
  if (present) return isOff(present, "w:val") ? { start: present.start, end: present.end, text: tag } : undefined;
  const at = orderedPlace(properties, order, name);
  return { start: at, end: at, text: tag };
}

/**
 * A right-to-left paragraph and right-to-left runs for the text it now holds: `paragraph` read
 * again from its part, `runs` where the runs of its text start.
 */
export function markDocxRtl(paragraph: XmlElement, runs: ReadonlySet<number>): Splice[] {
  const splices: Splice[] = [];
  const bidi = switchOn(paragraph, "w:pPr", "w:bidi", PARAGRAPH_PROPERTY_ORDER);
  if (bidi) splices.push(bidi);
  for (const run of descendants(paragraph, (e) => e.name === "w:r" && runs.has(e.start))) {
    const splice = switchOn(run, "w:rPr", "w:rtl", RUN_PROPERTY_ORDER);
    if (splice) splices.push(splice);
  }
  return splices;
}

export const DOCX_ROLES: Readonly<Record<string, Role>> = {
  "w:t": "text",
  "w:r": "run",
  "w:instrText": "ignore",
  "w:hyperlink": "container",
  "w:smartTag": "container",
  "w:customXml": "container",
  "w:sdt": "container",
  "w:sdtContent": "container",
  "w:ins": "container",
  "w:moveTo": "container",
  "w:dir": "container",
  "w:bdo": "container",
  "w:rPr": "ignore",
  "w:pPr": "ignore",
  "w:sdtPr": "ignore",
  "w:sdtEndPr": "ignore",
  "w:proofErr": "ignore",
  "w:bookmarkStart": "ignore",
  "w:bookmarkEnd": "ignore",
  "w:commentRangeStart": "ignore",
  "w:commentRangeEnd": "ignore",
  "w:permStart": "ignore",
  "w:permEnd": "ignore",
  "w:moveFromRangeStart": "ignore",
  "w:moveFromRangeEnd": "ignore",
  "w:moveToRangeStart": "ignore",
  "w:moveToRangeEnd": "ignore",
  "w:lastRenderedPageBreak": "ignore",
  "w:softHyphen": "ignore",
  // Deleted text is not shown, so it neither joins nor cuts the text around it.
  "w:del": "ignore",
  "w:moveFrom": "ignore",
};

/** The elements of a unit's own text, in order: runs and containers are entered, nothing else. */
function ownElements(unit: XmlElement, role: (e: XmlElement) => Role): XmlElement[] {
  const entered = (e: XmlElement) => role(e) === "run" || role(e) === "container";
  return descendants(unit, entered, entered);
}

export const LINK_FIELD = /^\s*HYPERLINK\b/i;

/**
 * Where the kept part of each field that begins in the unit ends. A field that begins and ends
 * here (a page number, a cross-reference) is kept whole, instruction and result, as one
 * boundary. A link field's result is the text the reader sees, and so is the result of a field
 * that reaches into other paragraphs (a table of contents): of those only the instruction, up
 * to the separator, is kept. `null`: to the end of the unit.
 */
export function fieldSpans(unit: XmlElement, role: (e: XmlElement) => Role): Map<XmlElement, XmlElement | null> {
  interface Field {
    begin: XmlElement;
    instruction: string;
    separate?: XmlElement;
  }
  const kept = new Map<XmlElement, XmlElement | null>();
  const open: Field[] = [];
  const runContent = ownElements(unit, role).flatMap((run) => (role(run) === "run" ? childElements(run) : []));
  for (const element of runContent) {
    const field = open.at(-1);
    if (element.name === "w:instrText") {
      if (field && !field.separate) field.instruction += textOf(element);
      continue;
    }
    if (element.name !== "w:fldChar") continue;
    const type = element.attributes["w:fldCharType"];
    if (type === "begin") open.push({ begin: element, instruction: "" });
    else if (type === "separate" && field) field.separate ??= element;
    else if (type === "end" && field) {
      open.pop();
      const isLink = LINK_FIELD.test(field.instruction);
      kept.set(field.begin, isLink ? (field.separate ?? element) : element);
    }
  }
  for (const field of open) kept.set(field.begin, field.separate ?? null);
  return kept;
}
