// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  listeners: new Map<string, (payload: unknown) => void>(),
}));

vi.mock("../bridge/index", () => ({
  invoke: (command: string, args?: Record<string, unknown>) => bridge.invoke(command, args),
  listen: (event: string, handler: (payload: unknown) => void) => {
    bridge.listeners.set(event, handler);
    return () => bridge.listeners.delete(event);
  },
}));

import { MAIN_TEMPLATE } from "../main/templates";
import { setHostInvoke } from "../pipeline/engine/host";
import { wireInstallScreen, type InstallScreen } from "./install-screen.view";

const STATUS = {
  platformSupported: true,
  cli: null as string | null,
  model: null as string | null,
  judge: null as string | null,
  daemonLive: false,
  modelBytes: 1405763008,
  judgeBytes: 124835104,
};
const VECTOR = Array.from({ length: 384 }, () => 0.1);

/** A host whose answers the test scripts per command; engine_install waits until settled. */
function fakeHost() {
  const calls: string[] = [];
  const answers = new Map<string, () => Promise<unknown>>();
  let settleInstall: { resolve(value: unknown): void; reject(error: unknown): void } | undefined;
  answers.set("engine_embed", async () => [VECTOR]);
  answers.set("engine_cancel_install", async () => null);
  answers.set(
    "engine_install",
    () =>
      new Promise((resolve, reject) => {
        settleInstall = { resolve, reject };
      }),
  );
  bridge.invoke.mockImplementation((command) => {
    calls.push(command);
    const answer = answers.get(command);
    return answer ? answer() : Promise.reject(`no answer for ${command}`);
  });
  return {
    calls,
    answer: (command: string, value: unknown) => answers.set(command, async () => value),
    fail: (command: string, message: string) => answers.set(command, () => Promise.reject(message)),
    finishInstall: (value: unknown = { ...STATUS, cli: "/e/x", model: "/e/m" }) => settleInstall?.resolve(value),
    failInstall: (message: unknown) => settleInstall?.reject(message),
  };
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const progress = (payload: unknown) => bridge.listeners.get("engine-install-progress")!(payload);

function view() {
  const button = $<HTMLButtonElement>("install-btn");
  const cancel = $<HTMLButtonElement>("install-cancel");
  return {
    install: $("install").classList.contains("visible"),
    main: $("main-ui").classList.contains("visible"),
    button: button.textContent,
    buttonDisabled: button.disabled,
    buttonHidden: button.hidden,
    cancel: cancel.hidden ? null : cancel.textContent,
    cancelDisabled: cancel.disabled,
    wrap: $("progress-wrap").classList.contains("visible"),
    bar: $("progress-bar").style.width,
    label: $("progress-label").textContent,
    error: $("install-error").textContent,
  };
}

let now = 0;
let screen: InstallScreen;
let host: ReturnType<typeof fakeHost>;

beforeEach(() => {
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  bridge.listeners.clear();
  host = fakeHost();
  setHostInvoke((command, args) => bridge.invoke(command, args));
  now = 0;
  screen = wireInstallScreen({ clock: () => now });
});

afterEach(() => {
  screen.dispose();
  vi.restoreAllMocks();
});

describe("start-up check", () => {
  it("fills the screen with the default pitch before the host answers", () => {
    expect(document.querySelector("#install h2")?.textContent).toBe("Parlowen needs its on-device language pack");
    expect($("install-pitch").textContent).toBe(
      "A one-time download of about 1.5 GB — the language pack (1.4 GB) and its checker (125 MB). " +
        "After it, every translation runs on this machine — nothing you translate leaves it, and it works offline. " +
        "Cancel keeps what is downloaded, and Download picks up where it stopped.",
    );
    expect(view()).toMatchObject({ install: false, main: false, button: "Download & install", cancel: null });
  });

  it.each([
    ["no executable but a model", { cli: null, model: "/e/m.gguf" }, { install: true, main: false, buttonHidden: false, error: "" }],
    ["neither", {}, { install: true, main: false, buttonHidden: false, error: "" }],
    [
      "an unsupported platform",
      { platformSupported: false },
      {
        install: true,
        main: false,
        buttonHidden: true,
        error: "The native engine has no binary for this platform yet (win-x64, linux-x64, macos-arm64, macos-x64 only).",
      },
    ],
    ["executable and model", { cli: "/e/x", model: "/e/m", judge: "/e/j" }, { install: false, main: true, buttonHidden: false }],
  ])("%s", async (_name, fields, expected) => {
    host.answer("engine_status", { ...STATUS, ...fields });
    await screen.checkEngineAtStartup();
    expect(view()).toMatchObject({ ...expected, button: "Download & install" });
  });

  it("rewrites the size sentence from the sizes the host reports", async () => {
    host.answer("engine_status", { ...STATUS, modelBytes: 2000000000, judgeBytes: 100000000 });
    await screen.checkEngineAtStartup();
    expect($("install-pitch").textContent).toMatch(
      /^A one-time download of about 2\.1 GB — the language pack \(2\.0 GB\) and its checker \(100 MB\)\. After it/,
    );
    progress({ stage: "model", received: 0, total: 2000000000 });
    expect(view().label).toBe("Downloading language pack (2.0 GB)… 0 MB / 2.0 GB");
  });

  it.each([
    ["an installed engine opens the main interface", () => Promise.resolve({ ...STATUS, cli: "/e/x", model: "/e/m", judge: "/e/j" }), { install: false, main: true }, ""],
    ["a missing one, the install screen", () => Promise.resolve(STATUS), { install: true, main: false }, ""],
    ["a failed call, the main interface with its message", () => Promise.reject("socket closed"), { install: false, main: true }, "engine bridge unavailable: socket closed"],
  ])("takes a status the page asked for earlier without asking again: %s", async (_name, asked, expected, error) => {
    host.answer("engine_status", { ...STATUS, platformSupported: false });
    await screen.checkEngineAtStartup(asked());
    expect(view()).toMatchObject(expected);
    expect($("error").textContent).toBe(error);
    expect(host.calls).not.toContain("engine_status");
  });

  it("opens the main interface with the bridge's failure when the status cannot be read", async () => {
    host.fail("engine_status", "<b>socket closed</b>");
    await screen.checkEngineAtStartup();
    expect(view()).toMatchObject({ install: false, main: true });
    expect($("error").textContent).toBe("engine bridge unavailable: <b>socket closed</b>");
    expect($("error").querySelector("b")).toBeNull();
    expect($("error").classList.contains("visible")).toBe(true);
  });

  it("focuses the input, probes the checker, and leaves the checker alone when it is there", async () => {
    host.answer("engine_status", { ...STATUS, cli: "/e/x", model: "/e/m", judge: "/e/j" });
    await screen.checkEngineAtStartup();
    await flush();
    expect(document.activeElement?.id).toBe("input");
    expect(host.calls).toEqual(["engine_status", "engine_embed"]);
  });

  it("starts the checker's probe only once the main interface has painted", async () => {
    screen.dispose();
    let painted: () => void = () => undefined;
    screen = wireInstallScreen({ clock: () => now, painted: new Promise((resolve) => (painted = resolve)) });
    host.answer("engine_status", { ...STATUS, cli: "/e/x", model: "/e/m", judge: "/e/j" });
    const check = screen.checkEngineAtStartup();
    await vi.waitFor(() => expect(view().main).toBe(true));
    await flush();
    expect(host.calls).toEqual(["engine_status"]);
    painted();
    await check;
    expect(host.calls).toEqual(["engine_status", "engine_embed"]);
  });

  it.each([
    ["probes again once the checker arrives", () => host.answer("engine_ensure_judge", { ...STATUS, judge: "/e/j" }), ["engine_embed", "engine_ensure_judge", "engine_embed"]],
    ["does not probe when the answer names no checker", () => host.answer("engine_ensure_judge", STATUS), ["engine_embed", "engine_ensure_judge"]],
    ["stays silent when the download fails", () => host.fail("engine_ensure_judge", "download failed (HTTP 503)"), ["engine_embed", "engine_ensure_judge"]],
  ])("fetches a missing checker in the background and %s", async (_name, script, expected) => {
    script();
    host.fail("engine_embed", "judge-not-installed");
    host.answer("engine_status", { ...STATUS, cli: "/e/x", model: "/e/m" });
    const errors = vi.spyOn(console, "error");
    await screen.checkEngineAtStartup();
    await flush();
    expect(host.calls.slice(1)).toEqual(expected);
    expect(view()).toMatchObject({ install: false, main: true, error: "" });
    expect($("error").textContent).toBe("");
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("install", () => {
  beforeEach(async () => {
    host.answer("engine_status", STATUS);
    await screen.checkEngineAtStartup();
  });

  it("shows the download, pauses on a cancel and continues to the main interface", async () => {
    $("install-btn").click();
    expect(view()).toMatchObject({ buttonDisabled: true, cancel: "Cancel", cancelDisabled: false, wrap: true, error: "" });
    expect(host.calls).toEqual(["engine_status", "engine_install"]);

    progress({ stage: "model", received: 351440752, total: 1405763008 });
    expect(view()).toMatchObject({ bar: "25%", label: "Downloading language pack (1.4 GB)… 351 MB / 1.4 GB" });

    $("install-cancel").click();
    expect(view()).toMatchObject({ cancel: "Stopping…", cancelDisabled: true });
    expect(host.calls.at(-1)).toBe("engine_cancel_install");
    // a second click while stopping sends nothing more
    $("install-cancel").click();
    expect(host.calls.filter((c) => c === "engine_cancel_install")).toHaveLength(1);

    host.failInstall("cancelled");
    await flush();
    expect(view()).toMatchObject({
      button: "Continue download",
      buttonDisabled: false,
      cancel: null,
      bar: "25%",
      label: "Paused — what is downloaded is kept.",
      error: "",
      install: true,
    });

    $("install-btn").click();
    expect(view()).toMatchObject({ buttonDisabled: true, cancel: "Cancel", cancelDisabled: false });
    progress({ stage: "done", received: 0, total: 0, message: "Installed." });
    expect(view()).toMatchObject({ bar: "0%", label: "Installed." });
    host.finishInstall();
    await flush();
    expect(view()).toMatchObject({ install: false, main: true, cancel: null });
    expect(document.activeElement?.id).toBe("input");
    // the checker is not probed right after an install
    expect(host.calls).not.toContain("engine_embed");
  });

  it.each([
    [
      "a network failure, explained",
      "download failed (HTTP 503)",
      "That didn't finish. Check your connection and try again — partly downloaded files resume where they stopped. It picks up where it stopped, so nothing already fetched is downloaded twice.",
      "Continue download",
    ],
    [
      "a rejection that is an Error",
      new Error("engine archive checksum mismatch — removed; try again"),
      "That didn't finish. Try again — the bad file is discarded and re-fetched; verified ones are kept. It picks up where it stopped, so nothing already fetched is downloaded twice.",
      "Continue download",
    ],
    [
      "the host's disk-space refusal",
      "not enough disk space: the install needs 1.6 GB free in /home/<u>/.parlowen/engine and only 0.1 GB is available — free 1.5 GB and press Download again",
      "Not enough disk space: the install needs 1.6 GB free in /home/<u>/.parlowen/engine and only 0.1 GB is available — free 1.5 GB and press Download again.",
      "Download & install",
    ],
  ])("keeps the bar and shows %s", async (_name, rejection, error, button) => {
    const console_ = vi.spyOn(console, "error").mockImplementation(() => undefined);
    $("install-btn").click();
    progress({ stage: "engine", received: 1048576, total: 2097152 });
    host.failInstall(rejection);
    await flush();
    expect(view()).toMatchObject({ error, button, buttonDisabled: false, cancel: null, bar: "50%", label: "Downloading engine… 1 MB / 2 MB" });
    expect($("install-error").children).toHaveLength(0);
    const logged = button === "Continue download" ? [[`[install] failed: ${rejection instanceof Error ? rejection.message : rejection}`]] : [];
    expect(console_.mock.calls).toEqual(logged);
    // Download again clears the error line
    $("install-btn").click();
    expect(view().error).toBe("");
  });

  it("estimates within one install and starts the estimate afresh for the next", async () => {
    const total = 124835104;
    $("install-btn").click();
    for (const [t, received] of [[0, 0], [3000, 3_000_000], [6000, 6_000_000]]) {
      now = t;
      progress({ stage: "judge", received, total });
    }
    expect(view().label).toBe("Downloading checker (125 MB)… 6 MB / 125 MB · about 2 min left");
    host.failInstall("cancelled");
    await flush();
    $("install-btn").click();
    now = 9000;
    progress({ stage: "judge", received: 9_000_000, total });
    expect(view().label).toBe("Downloading checker (125 MB)… 9 MB / 125 MB");
  });

  it("returns from Settings' removal to the screen as the last install left it", async () => {
    $("install-btn").click();
    progress({ stage: "model", received: 1405763008, total: 1405763008 });
    host.finishInstall();
    await flush();
    screen.showInstallScreen();
    expect(view()).toMatchObject({ install: true, main: false, buttonDisabled: false, bar: "100%", button: "Download & install" });
    $("install-btn").click();
    expect(host.calls.filter((c) => c === "engine_install")).toHaveLength(2);
  });
});
