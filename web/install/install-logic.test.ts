import { describe, expect, it } from "vitest";
import {
  DEFAULT_PACK_BYTES,
  InstallEta,
  barPercent,
  formatDownloadSize,
  installFailure,
  installPitch,
  packSizes,
  progressLabel,
  readProgress,
  remainingWords,
  startupScreen,
  statusSizes,
} from "./install-logic";

const DEFAULT_SIZES = packSizes(DEFAULT_PACK_BYTES.model, DEFAULT_PACK_BYTES.judge);

describe("sizes", () => {
  it.each([
    [0, "0 MB"],
    [499999, "0 MB"],
    [500000, "1 MB"],
    [999499999, "999 MB"],
    // rounds to 1000 MB, which is written in gigabytes
    [999500000, "1.0 GB"],
    [1499999999, "1.5 GB"],
    // halves go up even where the binary fraction lies below them
    [1150000000, "1.2 GB"],
    [1050000000, "1.1 GB"],
    [2000000000, "2.0 GB"],
    [12345678901, "12.3 GB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatDownloadSize(bytes)).toBe(text);
  });

  it("pitches the default pack and the sizes a status reports", () => {
    expect(DEFAULT_SIZES).toEqual({ total: "1.5 GB", pack: "1.4 GB", checker: "125 MB" });
    const reported = statusSizes({ modelBytes: 2000000000, judgeBytes: 100000000 });
    expect(installPitch(reported!).size).toBe(
      "A one-time download of about 2.1 GB — the language pack (2.0 GB) and its checker (100 MB).",
    );
  });

  it.each([
    [{ modelBytes: 1 }],
    [{ modelBytes: "1405763008", judgeBytes: 124835104 }],
    [{ modelBytes: Number.NaN, judgeBytes: 1 }],
    [null],
  ])("keeps the current sizes when the status does not report both counts: %j", (status) => {
    expect(statusSizes(status as never)).toBeUndefined();
  });
});

describe("startupScreen", () => {
  it.each([
    [{ platformSupported: true, cli: "/e/parlowen-engine.exe", model: "/e/m.gguf", judge: null }, "main"],
    [{ platformSupported: false, cli: "/e/parlowen-engine.exe", model: "/e/m.gguf" }, "main"],
    [{ platformSupported: true, cli: null, model: "/e/m.gguf" }, "offer"],
    [{ platformSupported: true, cli: "/e/parlowen-engine.exe", model: null }, "offer"],
    [{ platformSupported: true, cli: "", model: "/e/m.gguf" }, "offer"],
    [{ platformSupported: false, cli: null, model: null }, "unsupported"],
    // only a true flag offers the download
    [{ platformSupported: "true", cli: null, model: null }, "unsupported"],
    [null, "unsupported"],
  ])("%j → %s", (status, screen) => {
    expect(startupScreen(status)).toBe(screen);
  });
});

describe("progress label", () => {
  it.each([
    [{ stage: "judge", received: 41943040, total: 124835104 }, undefined, "Downloading checker (125 MB)… 42 MB / 125 MB"],
    [{ stage: "model", received: 700000000, total: 1405763008 }, "about 3 min left", "Downloading language pack (1.4 GB)… 700 MB / 1.4 GB · about 3 min left"],
    [{ stage: "engine", received: 1048576, total: 0 }, undefined, "Downloading engine… 1 MB"],
    [{ stage: "", received: 0, total: 0 }, undefined, "Downloading engine… 0 MB"],
    [{ stage: "done", received: 0, total: 0, message: "Installed." }, undefined, "Installed."],
    // a notice replaces the label even when an estimate exists
    [{ stage: "engine", received: 5, total: 10, message: "Updating the translation engine (a → b)…" }, "almost done", "Updating the translation engine (a → b)…"],
  ])("%j", (event, estimate, text) => {
    expect(progressLabel(event, DEFAULT_SIZES, estimate)).toBe(text);
  });

  it.each([
    [0, 0, 0],
    [10, 0, 0],
    [25, 100, 25],
    [150, 100, 100],
  ])("bar for %d of %d is %d%%", (received, total, percent) => {
    expect(barPercent(received, total)).toBe(percent);
  });

  it("reads payloads that lack fields or are not objects", () => {
    expect(readProgress({ stage: "model", received: "12", total: 5, message: 3 })).toEqual({ stage: "model", received: 0, total: 5 });
    expect(readProgress(null)).toEqual({ stage: "", received: 0, total: 0 });
    expect(readProgress({ stage: "done", received: 0, total: 0, message: "" })).toEqual({ stage: "done", received: 0, total: 0, message: "" });
  });
});

describe("InstallEta", () => {
  const timed = () => {
    let now = 0;
    const eta = new InstallEta(() => now);
    return { eta, at: (ms: number) => (now = ms) };
  };

  it("waits until the oldest kept sample is five seconds old", () => {
    const { eta, at } = timed();
    const total = 100_000_000;
    at(0);
    expect(eta.estimate("model", 0, total)).toBeUndefined();
    at(4000);
    expect(eta.estimate("model", 4_000_000, total)).toBeUndefined();
    // 1000 bytes per ms over 8 s; 92 MB left → 92 s
    at(8000);
    expect(eta.estimate("model", 8_000_000, total)).toBe("about 2 min left");
  });

  it("measures over the last ten seconds only", () => {
    const { eta, at } = timed();
    const total = 1_000_000_000;
    // slow start: 100 bytes per ms for 20 s
    for (let t = 0; t <= 20000; t += 2000) {
      at(t);
      eta.estimate("model", t * 100, total);
    }
    // then 10 000 bytes per ms; the slow samples fall out of the window
    let estimate: string | undefined;
    for (let t = 22000; t <= 40000; t += 2000) {
      at(t);
      estimate = eta.estimate("model", 2_000_000 + (t - 20000) * 10000, total);
    }
    // received 202 MB at 40 s; 798 MB left at 10 000 bytes per ms → 80 s
    expect(estimate).toBe("less than a minute left");
  });

  it("starts afresh on a new stage, after a reset, and gives nothing without progress or total", () => {
    const { eta, at } = timed();
    at(0);
    eta.estimate("model", 0, 1000);
    at(6000);
    expect(eta.estimate("judge", 600, 1000)).toBeUndefined();
    at(12000);
    expect(eta.estimate("judge", 900, 1000)).toBe("almost done");
    eta.reset();
    at(18000);
    expect(eta.estimate("judge", 950, 1000)).toBeUndefined();
    at(24000);
    expect(eta.estimate("judge", 950, 1000)).toBeUndefined();
    at(30000);
    expect(eta.estimate("judge", 990, 0)).toBeUndefined();
  });

  it.each([
    [0, "almost done"],
    [14999, "almost done"],
    [15000, "less than a minute left"],
    [89999, "less than a minute left"],
    [90000, "about 2 min left"],
    [149999, "about 2 min left"],
    [150000, "about 3 min left"],
    [3600000, "about 60 min left"],
  ])("%d ms left → %s", (ms, text) => {
    expect(remainingWords(ms)).toBe(text);
  });
});

describe("installFailure", () => {
  const fix = (message: string) => ({ cause: `<cause of ${message}>`, fix: `<fix of ${message}>` });

  it.each([
    ["cancelled", "paused"],
    ["CANCELLED", "paused"],
    // only the exact word pauses; a sentence about a cancel is a failure
    ["install cancelled", "failed"],
    [" cancelled", "failed"],
    ["not enough disk space: the install needs 1.6 GB", "failed-disk"],
    ["Not Enough Disk Space", "failed-disk"],
    ["download failed (HTTP 503)", "failed"],
    ["", "failed"],
  ])("%j → %s", (message, state) => {
    expect(installFailure(message, fix).state).toBe(state);
  });

  it("pauses with the kept-bytes label, an empty error line and Continue", () => {
    expect(installFailure("cancelled", fix)).toEqual({
      state: "paused",
      button: "Continue download",
      errorLine: "",
      progressLabel: "Paused — what is downloaded is kept.",
    });
  });

  it("shows the host's disk-space sentence capitalised and closed, and offers the install again", () => {
    const message =
      "not enough disk space: the install needs 1.6 GB free in /home/u/.parlowen/engine and only 0.2 GB is available — free 1.4 GB and press Download again";
    const shown = installFailure(message, fix);
    expect(shown.errorLine).toBe(`N${message.slice(1)}.`);
    expect(shown.button).toBe("Download & install");
    expect(installFailure("not enough disk space.", fix).errorLine).toBe("Not enough disk space.");
  });

  it("wraps the fix of any other failure in its own sentence", () => {
    expect(installFailure("download failed (HTTP 503)", fix)).toEqual({
      state: "failed",
      button: "Continue download",
      errorLine:
        "That didn't finish. <fix of download failed (HTTP 503)> It picks up where it stopped, so nothing already fetched is downloaded twice.",
    });
  });

  it("says what a build that cannot verify an engine offers instead of a retry that cannot help", () => {
    const message = "this build cannot verify a downloaded engine: it was built without the engine archive's checksum";
    expect(installFailure(message, fix)).toEqual({
      state: "failed",
      button: "Download & install",
      errorLine: `<cause of ${message}> <fix of ${message}>`,
    });
  });
});
