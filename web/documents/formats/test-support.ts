// Translators for the format tests: a marker that shows which texts were sent, and a recorder.
import { PARAGRAPH_PROPERTY_ORDER, RUN_PROPERTY_ORDER } from "./word";
import type { FormatOptions } from "./segments";
import { childElements, descendants, parseXml } from "./xml-tree";

/** Wraps every text in « » so a test sees exactly what was translated, and records the calls. */
export function markingOptions(mark = (t: string) => `«${t}»`): FormatOptions & { calls: string[][]; progress: [number, number][] } {
  const calls: string[][] = [];
  const progress: [number, number][] = [];
  return {
    calls,
    progress,
    translate: async (texts) => {
      calls.push([...texts]);
      return texts.map(mark);
    },
    onProgress: (done, total) => progress.push([done, total]),
  };
}

export const sent = (options: { calls: string[][] }): string[] => options.calls.flat();

/** The children of each Word properties element that break the schema's order, one line per element. */
export function propertyOrderFaults(xml: string): string[] {
  return descendants(parseXml(xml), (e) => e.name === "w:pPr" || e.name === "w:rPr").flatMap((properties) => {
    const order: readonly string[] = properties.name === "w:pPr" ? PARAGRAPH_PROPERTY_ORDER : RUN_PROPERTY_ORDER;
    const names = childElements(properties).map((c) => c.name);
    // Names the schema does not list (extensions) have no place to break.
    const ranks = names.map((n) => order.indexOf(n)).filter((r) => r >= 0);
    return ranks.some((r, k) => k > 0 && r < ranks[k - 1]) ? [names.join(" ")] : [];
  });
}
