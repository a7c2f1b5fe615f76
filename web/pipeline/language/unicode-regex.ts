// JavaScript's \b and \w are ASCII-only even with the `u` flag, while the pipeline's tables
// treat letters, marks and digits of every script as word characters. Every table pattern
// goes through `uregex`, which rewrites those escapes into Unicode property forms.

const WORD_CLASS_BODY = "\\p{L}\\p{M}\\p{N}_";
const WORD = `[${WORD_CLASS_BODY}]`;
const NOT_WORD = `[^${WORD_CLASS_BODY}]`;
const BOUNDARY = `(?:(?<=${WORD})(?!${WORD})|(?<!${WORD})(?=${WORD}))`;
const NON_BOUNDARY = `(?:(?<=${WORD})(?=${WORD})|(?<!${WORD})(?!${WORD}))`;

/** Rewrites \b, \B, \w and \W into their Unicode-aware forms; \d stays ASCII. */
export function unicodeWordPattern(source: string): string {
  let out = "";
  let inClass = false;
  for (let i = 0; i < source.length; i++) {
    const ch = source[i];
    if (ch === "\\") {
      const next = source[i + 1];
      if (next === undefined) {
        out += ch;
        continue;
      }
      i++;
      if (inClass) {
        // Inside a class \b is a backspace and stays; \w widens in place.
        out += next === "w" ? WORD_CLASS_BODY : `\\${next}`;
        continue;
      }
      switch (next) {
        case "b":
          out += BOUNDARY;
          break;
        case "B":
          out += NON_BOUNDARY;
          break;
        case "w":
          out += WORD;
          break;
        case "W":
          out += NOT_WORD;
          break;
        default:
          out += `\\${next}`;
      }
      continue;
    }
    if (inClass) {
      if (ch === "]") inClass = false;
    } else if (ch === "[") {
      inClass = true;
      out += ch;
      // A leading "]" or "^]" is literal in the notation; keep it inside the class.
      if (source[i + 1] === "^") out += source[++i];
      continue;
    }
    out += ch;
  }
  return out;
}

/** Compiles a table pattern with Unicode word semantics; the `u` flag is always added. */
export function uregex(source: string | RegExp, flags = ""): RegExp {
  const text = typeof source === "string" ? source : source.source;
  const allFlags = typeof source === "string" ? flags : source.flags + flags;
  const unique = [...new Set((allFlags.replace(/[uv]/g, "") + "u").split(""))].join("");
  return new RegExp(unicodeWordPattern(text), unique);
}

// Compiling a Unicode pattern is costly (the forms above, case folding over every script),
// and the tables hold hundreds of them, most for one language each: compiled when the page
// loaded, they held up the main window's first paint. Table patterns are compiled on first
// read instead, once, and shared from then on.

/** `uregex` on the first call, the same pattern on every later one. */
export function lazyUregex(source: string | RegExp, flags = ""): () => RegExp {
  let compiled: RegExp | undefined;
  return () => (compiled ??= uregex(source, flags));
}

/** A frozen record of `uregex` patterns, each compiled when first read. */
export function lazyPatternRecord(entries: Readonly<Record<string, string | RegExp>>): Readonly<Record<string, RegExp>> {
  const out: Record<string, RegExp> = {};
  for (const [key, source] of Object.entries(entries)) {
    Object.defineProperty(out, key, { enumerable: true, get: lazyUregex(source) });
  }
  return Object.freeze(out);
}

/** A frozen list of `uregex` patterns, each compiled when first read. */
export function lazyPatternList(sources: readonly (string | RegExp)[]): readonly RegExp[] {
  const out: RegExp[] = [];
  sources.forEach((source, i) => Object.defineProperty(out, i, { enumerable: true, get: lazyUregex(source) }));
  return Object.freeze(out);
}
