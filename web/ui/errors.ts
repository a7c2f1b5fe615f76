// Host and page failures arrive as developer sentences ("daemon exited before READY").
// These two explainers map such a message to a cause and a fix the user can act on. The
// first matching rule wins, patterns match anywhere (inside longer words too), and the last
// rule always answers.

import { LANGUAGES } from "../pipeline";

export interface ErrorExplanation {
  cause: string;
  fix: string;
}

interface Rule extends ErrorExplanation {
  pattern: RegExp | undefined;
  /** A fix drawn from the message itself, when it carries what the user can pick. */
  fixFrom?: (message: string) => string | undefined;
}

function explain(rules: readonly Rule[], message: string): ErrorExplanation {
  const text = String(message ?? "").trim();
  for (const { pattern, cause, fix, fixFrom } of rules) {
    if (!pattern || pattern.test(text)) return { cause, fix: fixFrom?.(text) ?? fix };
  }
  // Unreachable: the last rule has no pattern.
  return { cause: rules[rules.length - 1].cause, fix: rules[rules.length - 1].fix };
}

const languageNames = new Map(LANGUAGES.map((l) => [l.flores, l.nameEn]));

/**
 * The engine names the pairs it has after the refused one, as
 * "(installed: eng_Latn ↔ spa_Latn, ron_Latn → spa_Latn)"; they become the fix.
 */
function installedPairsFix(message: string): string | undefined {
  const listed = /\(installed: ([^)]*)\)/.exec(message)?.[1];
  if (!listed || listed === "none") return undefined;
  const pairs = listed.split(", ").map((pair) => {
    const [source, arrow, target] = pair.split(" ");
    const name = (code: string | undefined) => (code && languageNames.get(code)) ?? code;
    return arrow === "↔" || arrow === "→" ? `${name(source)} ${arrow} ${name(target)}` : pair;
  });
  return `Pick one of the pairs this engine has: ${pairs.join(", ")}.`;
}

const TRANSLATION_RULES: readonly Rule[] = [
  {
    pattern: /same language/i,
    cause: "The source and target are the same language.",
    fix: "Pick a different target language, or swap the two.",
  },
  {
    pattern: /unsupported language pair/i,
    cause: "This engine cannot translate between these two languages.",
    fix: "Pick another pair of languages, or install a full engine pack.",
    fixFrom: installedPairsFix,
  },
  {
    pattern: /not installed|no model|model missing|engine binary|no binary/i,
    cause: "The language pack is not installed yet.",
    fix: "Install it once from the first-run screen — after that everything runs on this machine.",
  },
  {
    pattern: /out of memory|allocation|OOM|bad_alloc/i,
    cause: "This machine ran out of memory on that text.",
    fix: "Close other heavy apps or translate the text in smaller parts.",
  },
  {
    pattern: /timed out|timeout/i,
    cause: "The translation took too long and was stopped.",
    fix: "Try again with a shorter text — if it keeps happening, restart Parlowen.",
  },
  {
    pattern:
      /daemon exited|did not print READY|produced no output|state poisoned|without --serve|failed to spawn|broken pipe|connection reset|engine (?:crashed|died)|native (?:crash|error)/i,
    cause: "The translation engine stopped unexpectedly.",
    fix: "Try again — Parlowen restarts it automatically. If it keeps happening, reinstall the engine from the first-run screen.",
  },
  { pattern: /abort/i, cause: "Stopped.", fix: "Finished sentences are kept." },
  {
    pattern: undefined,
    cause: "Translation failed.",
    fix: "Try again — if it keeps failing, restart Parlowen or reinstall the engine from the first-run screen.",
  },
];

const DOWNLOAD_RULES: readonly Rule[] = [
  {
    // Whole word only: "uncancelled" is not a pause.
    pattern: /(?<![\p{L}\p{M}\p{N}_])(?:cancelled|canceled)(?![\p{L}\p{M}\p{N}_])/iu,
    cause: "Download paused.",
    fix: "What is already downloaded is kept — press Continue to resume.",
  },
  {
    pattern: /no space|disk full|ENOSPC/i,
    cause: "There is not enough free space on this machine.",
    fix: "Free up a few gigabytes and try again — verified files are kept.",
  },
  {
    pattern: /permission|denied|EACCES|EPERM/i,
    cause: "Parlowen could not write to its own folder.",
    fix: "Check that your account can write to your home folder, then try again.",
  },
  {
    pattern: /HTTP [45]\d\d(?!\d)|http client|dns|resolve|timed? ?out|connection|network|unreachable/i,
    cause: "The download could not reach the server.",
    fix: "Check your connection and try again — partly downloaded files resume where they stopped.",
  },
  {
    // Nothing was downloaded: retrying cannot help, only an engine put in place by hand.
    pattern: /cannot verify a downloaded engine/i,
    cause: "This build of Parlowen cannot verify a downloaded engine, so it downloads none.",
    fix: "Put an engine and its model in .parlowen/engine in your home folder, or point PARLOWEN_ENGINE_CLI and PARLOWEN_ENGINE_MODEL at them (README, “The engine make run uses”).",
  },
  {
    pattern: /checksum|integrity|hash|corrupt/i,
    cause: "A downloaded file did not verify.",
    fix: "Try again — the bad file is discarded and re-fetched; verified ones are kept.",
  },
  {
    pattern: /unpack|extract|zip|tar/i,
    cause: "The download finished but could not be unpacked.",
    fix: "Try again — retrying is safe, and verified files are kept.",
  },
  {
    pattern: undefined,
    cause: "The download did not finish.",
    fix: "Try again — retrying is safe: verified files are kept and partial ones resume.",
  },
];

export interface TranslationErrorContext {
  /** The run's source was "auto": the language the engine names as the source was detected. */
  detected?: boolean;
}

// The engine's refusal names the pair as "<source> → <target>" in FLORES codes.
const REFUSED_PAIR = /unsupported language pair: (\S+) → (\S+)/;

/**
 * Under Auto-detect the user never chose the source the engine refused: the cause names the
 * language detection took the text for, which may be wrong and can be picked instead.
 */
function detectedPairCause(message: string): string | undefined {
  const pair = REFUSED_PAIR.exec(message);
  if (!pair) return undefined;
  const name = (code: string) => languageNames.get(code) ?? code;
  return `Auto-detect took this text for ${name(pair[1])}, and this engine cannot translate ${name(pair[1])} into ${name(pair[2])}.`;
}

/** For failed translations and screen scans. */
export function explainTranslationError(message: string, context: TranslationErrorContext = {}): ErrorExplanation {
  const explained = explain(TRANSLATION_RULES, message);
  const detectedCause = context.detected ? detectedPairCause(String(message ?? "")) : undefined;
  return detectedCause ? { cause: detectedCause, fix: `If it is not, pick its language as the source. ${explained.fix}` } : explained;
}

/** For failed downloads and installs. */
export function explainDownloadError(message: string): ErrorExplanation {
  return explain(DOWNLOAD_RULES, message);
}

export function describeTranslationError(message: string, context: TranslationErrorContext = {}): string {
  const { cause, fix } = explainTranslationError(message, context);
  return `${cause} ${fix}`;
}

export function describeDownloadError(message: string): string {
  const { cause, fix } = explainDownloadError(message);
  return `${cause} ${fix}`;
}

/** The message of anything thrown or rejected: host rejections are plain strings. */
export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) return String((error as { message: unknown }).message);
  return String(error);
}
