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

/**
 * A cheaper pattern that matches wherever `source` does, or undefined when there is none worth
 * asking: the pattern without its word boundaries. A boundary consumes nothing, so taking it
 * away can only let more text match; inside a negative lookahead it would let less match, so
 * there it stays. It is worth asking only when it runs compiled (no lookbehind is left) and
 * its work at each place is bounded (no unbounded repeat but spaces after a letter), so that
 * a search over a long text without the boundaries to anchor it stays linear.
 */
export function withoutWordBoundaries(source: string): string | undefined {
  let out = "";
  let stripped = false;
  let inClass = false;
  // For each open group, whether it is a negative lookaround.
  const negatives: boolean[] = [];
  let negativeDepth = 0;
  for (let i = 0; i < source.length; i++) {
    const ch = source[i];
    if (ch === "\\") {
      const next = source[i + 1] ?? "";
      i++;
      if (!inClass && negativeDepth === 0 && (next === "b" || next === "B")) {
        stripped = true;
        continue;
      }
      out += ch + next;
      continue;
    }
    if (inClass) {
      if (ch === "]") inClass = false;
      out += ch;
      continue;
    }
    if (ch === "[") {
      inClass = true;
      out += ch;
      // A leading "]" or "^]" is literal in the notation.
      if (source[i + 1] === "^") out += source[++i];
      if (source[i + 1] === "]") out += source[++i];
      continue;
    }
    if (ch === "*" || ch === "+" || (ch === "{" && /^\{\d*,\}/.test(source.slice(i)))) {
      // Spaces after a letter ("have\s+to") are bounded by the letters before them.
      if (!/\p{L}\\s$/u.test(out)) return undefined;
    }
    if (ch === "(") {
      const head = source.slice(i, i + 4);
      if (head === "(?<=" || head === "(?<!") return undefined;
      const negative = head.startsWith("(?!");
      negatives.push(negative);
      if (negative) negativeDepth++;
    } else if (ch === ")" && negatives.pop()) {
      negativeDepth--;
    }
    out += ch;
  }
  return stripped ? out : undefined;
}

/**
 * A table pattern that asks a cheaper pattern first. Word boundaries become lookbehinds, and
 * the window's script engine runs a pattern with a lookbehind about ten times slower than one
 * without; most texts match no table pattern at all, which the cheaper one tells as surely.
 */
class PrecheckedRegExp extends RegExp {
  // split and matchAll build their own copy; a plain one gives the same answers.
  static override get [Symbol.species](): RegExpConstructor {
    return RegExp;
  }

  constructor(
    pattern: string,
    flags: string,
    readonly precheck: RegExp,
  ) {
    super(pattern, flags);
  }

  override exec(text: string): RegExpExecArray | null {
    if (this.precheck.test(text)) return super.exec(text);
    // As a failed search does: a global or sticky one starts again from the beginning.
    if (this.global || this.sticky) this.lastIndex = 0;
    return null;
  }
}

/**
 * Matches a pattern once on `subject`, in whole and, if it has one, its cheaper pattern too, so
 * that the regexp engine has compiled both; a global or sticky pattern keeps its place.
 */
export function matchOnce(pattern: RegExp, subject: string): void {
  if (pattern instanceof PrecheckedRegExp) pattern.precheck.test(subject);
  const at = pattern.lastIndex;
  RegExp.prototype.exec.call(pattern, subject);
  pattern.lastIndex = at;
}

/** Compiles a table pattern with Unicode word semantics; the `u` flag is always added. */
export function uregex(source: string | RegExp, flags = ""): RegExp {
  const text = typeof source === "string" ? source : source.source;
  const allFlags = typeof source === "string" ? flags : source.flags + flags;
  const unique = [...new Set((allFlags.replace(/[uv]/g, "") + "u").split(""))].join("");
  const pattern = unicodeWordPattern(text);
  const cheaper = withoutWordBoundaries(text);
  if (cheaper === undefined) return new RegExp(pattern, unique);
  return new PrecheckedRegExp(pattern, unique, new RegExp(unicodeWordPattern(cheaper), unique.replace(/[gyd]/g, "")));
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
