import { describe, expect, it } from "vitest";
import { describeDownloadError, describeTranslationError, explainDownloadError, explainTranslationError } from "./errors";

const LAST_TRANSLATION = "Translation failed.";
const LAST_DOWNLOAD = "The download did not finish.";

describe("explainTranslationError", () => {
  it.each([
    ["Source and target are the same language.", "The source and target are the same language."],
    ["the translation engine is not installed", "The language pack is not installed yet."],
    ["no model found", "The language pack is not installed yet."],
    // a hyphen is not a space
    ["judge-not-installed", LAST_TRANSLATION],
    ["std::bad_alloc", "This machine ran out of memory on that text."],
    // "OOM" matches inside "room": the patterns are not whole words
    ["no room left", "This machine ran out of memory on that text."],
    ["translation timed out", "The translation took too long and was stopped."],
    ["request TIMEOUT after 120000 ms", "The translation took too long and was stopped."],
    // neither "timed out" nor "timeout" occurs: the crash rule, not the time-out rule
    ["daemon did not print READY within 60s", "The translation engine stopped unexpectedly."],
    ["daemon exited before READY", "The translation engine stopped unexpectedly."],
    ["Engine Crashed", "The translation engine stopped unexpectedly."],
    ["engine died while reading", "The translation engine stopped unexpectedly."],
    ["native error 5", "The translation engine stopped unexpectedly."],
    ["engine crash", LAST_TRANSLATION],
    ["aborted", "Stopped."],
    // first rule wins: same language beats abort
    ["aborted: same language", "The source and target are the same language."],
    ["", LAST_TRANSLATION],
    ["   ", LAST_TRANSLATION],
    ["translate task failed: worker lost", LAST_TRANSLATION],
  ])("%j → %s", (message, cause) => {
    expect(explainTranslationError(message).cause).toBe(cause);
  });

  it("names the engine's installed pairs in the fix for an unsupported pair", () => {
    const message =
      "translate engine failed: unsupported language pair: eng_Latn → deu_Latn (installed: cat_Latn ↔ eng_Latn, ron_Latn → spa_Latn, xyz_Latn ↔ eng_Latn)";
    expect(explainTranslationError(message)).toEqual({
      cause: "This engine cannot translate between these two languages.",
      fix: "Pick one of the pairs this engine has: Catalan ↔ English, Romanian → Spanish, xyz_Latn ↔ English.",
    });
    // without a list (another engine, or none installed) the general fix stands
    for (const bare of ["unsupported language pair: a → b", "unsupported language pair: a → b (installed: none)"]) {
      expect(explainTranslationError(bare).fix).toBe("Pick another pair of languages, or install a full engine pack.");
    }
  });

  it("names the detected language of a refused pair when the source was detected", () => {
    const message = "translate engine failed: unsupported language pair: kaz_Cyrl → fra_Latn (installed: none)";
    expect(explainTranslationError(message, { detected: true })).toEqual({
      cause: "Auto-detect took this text for Kazakh, and this engine cannot translate Kazakh into French.",
      fix: "If it is not, pick its language as the source. Pick another pair of languages, or install a full engine pack.",
    });
    // a picked source, or another failure under Auto-detect, keeps its usual explanation
    expect(explainTranslationError(message).cause).toBe("This engine cannot translate between these two languages.");
    expect(explainTranslationError("daemon exited", { detected: true }).cause).toBe("The translation engine stopped unexpectedly.");
  });

  it("pairs each cause with its fix and joins them for the error line", () => {
    expect(explainTranslationError("aborted")).toEqual({ cause: "Stopped.", fix: "Finished sentences are kept." });
    expect(describeTranslationError("  timeout  ")).toBe(
      "The translation took too long and was stopped. Try again with a shorter text — if it keeps happening, restart Parlowen.",
    );
  });
});

describe("explainDownloadError", () => {
  it.each([
    ["cancelled", "Download paused."],
    ["Canceled", "Download paused."],
    ["install cancelled by the user", "Download paused."],
    ["uncancelled", LAST_DOWNLOAD],
    ["cancelledx", LAST_DOWNLOAD],
    ["write failed: No space left on device (os error 28)", "There is not enough free space on this machine."],
    ["ENOSPC", "There is not enough free space on this machine."],
    ["Permission denied (os error 13)", "Parlowen could not write to its own folder."],
    ["download failed (HTTP 404)", "The download could not reach the server."],
    ["download failed (HTTP 503)", "The download could not reach the server."],
    ["download failed (HTTP 302)", LAST_DOWNLOAD],
    ["could not resolve host", "The download could not reach the server."],
    ["operation time out", "The download could not reach the server."],
    ["request timedout", "The download could not reach the server."],
    ["connection refused", "The download could not reach the server."],
    ["engine archive checksum mismatch", "A downloaded file did not verify."],
    [
      "this build cannot verify a downloaded engine: it was built without the engine archive's checksum",
      "This build of Parlowen cannot verify a downloaded engine, so it downloads none.",
    ],
    ["engine unpack failed (exit 1)", "The download finished but could not be unpacked."],
    // "tar" inside "start"
    ["could not start", "The download finished but could not be unpacked."],
    ["model download was truncated — removed; try again", LAST_DOWNLOAD],
    ["", LAST_DOWNLOAD],
  ])("%j → %s", (message, cause) => {
    expect(explainDownloadError(message).cause).toBe(cause);
  });

  it("joins cause and fix", () => {
    expect(describeDownloadError("cancelled")).toBe(
      "Download paused. What is already downloaded is kept — press Continue to resume.",
    );
  });
});
