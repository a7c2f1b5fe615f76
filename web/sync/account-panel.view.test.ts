// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { AccountClient, type TokenStore } from "./account";
import { mountAccountPanel } from "./account-panel.view";
import type { FetchLike, ResponseLike } from "./relay";
import { MemoryStorage } from "./memory-storage.fixture";
import type { SyncEngine } from "./sync-engine";

const answer = (status: number, body: unknown): ResponseLike => ({
  status,
  ok: status >= 200 && status < 300,
  headers: { get: () => null },
  text: async () => JSON.stringify(body),
});

// Each wait is on promise callbacks only; the bound is for a loaded machine.
const eventually = <T>(read: () => T) => expect.poll(read, { timeout: 20_000 });

/**
 * A panel over a real account client whose token store answers only when the test lets it,
 * as the host's store does late on a busy machine; the site accepts one e-mail and password.
 */
function setup(engine = { enabled: () => false, locked: async () => false, datasets: () => [], config: () => null } as unknown as SyncEngine) {
  const reads: ((token: string | null) => void)[] = [];
  const tokens: TokenStore = {
    get: () => new Promise((resolve) => reads.push(resolve)),
    set: async () => undefined,
    remove: async () => undefined,
  };
  const logins: { email: string; password: string }[] = [];
  const fetchFn: FetchLike = async (url, options) => {
    const path = new URL(String(url)).pathname;
    if (path === "/api/auth/me") return answer(200, { user: { id: 1, email: "ana@example.test", name: "Ana" } });
    if (path !== "/api/auth/login") return answer(404, { error: "not found" });
    const sent = JSON.parse(String(options?.body)) as { email: string; password: string };
    logins.push(sent);
    return sent.password === "pw-right"
      ? answer(200, { token: "t-1", user: { id: 1, email: sent.email, name: "Ana" } })
      : answer(401, { error: "invalid email or password" });
  };
  const account = new AccountClient({ baseUrl: "https://site.test", fetchFn, storage: new MemoryStorage(), tokens, client: "desktop-linux" });
  const container = document.createElement("div");
  document.body.append(container);
  const opened: string[] = [];
  const panel = mountAccountPanel(container, {
    account,
    engine,
    openUrl: (url) => void opened.push(url),
    deviceData: { count: async () => ({ glossary: 0, history: 0 }), clear: async () => undefined },
  });
  const field = (type: string) => container.querySelector<HTMLInputElement>(`input[type=${type}]`)!;
  const type = (input: HTMLInputElement, text: string) => {
    input.focus();
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const submit = () => container.querySelector("form")!.requestSubmit();
  const buttons = () => [...container.querySelectorAll("button")].map((b) => b.textContent);
  const click = (text: string) => [...container.querySelectorAll("button")].find((b) => b.textContent === text)!.click();
  return { container, panel, reads, logins, opened, field, type, submit, buttons, click };
}

describe("the account panel keeps what the user typed", () => {
  beforeEach(() => {
    document.body.replaceChildren();
  });

  it("across a redraw from a token load that lands after the typing, and signs in with it", async () => {
    const { container, panel, reads, logins, field, type, submit } = setup();
    await eventually(() => field("email")).toBeTruthy();
    // The tab asks for the stored token as it opens; the host answers after the typing.
    const refreshed = panel.refresh();
    type(field("email"), "ana@example.test");
    type(field("password"), "pw-right");
    reads[0](null);
    await refreshed;
    expect(field("email").value).toBe("ana@example.test");
    expect(field("password").value).toBe("pw-right");
    expect(document.activeElement).toBe(field("password"));
    submit();
    await eventually(() => container.textContent).toContain("Sign out");
    expect(logins).toEqual([{ email: "ana@example.test", password: "pw-right" }]);
  });

  it("after a refused sign-in, for the retry", async () => {
    const { container, panel, reads, logins, field, type, submit } = setup();
    const refreshed = panel.refresh();
    reads[0](null);
    await refreshed;
    type(field("email"), "ana@example.test");
    type(field("password"), "pw-wrong");
    submit();
    await eventually(() => container.querySelector("[role=alert]")?.textContent).toContain("do not match");
    expect(field("email").value).toBe("ana@example.test");
    type(field("password"), "pw-right");
    submit();
    await eventually(() => container.textContent).toContain("Sign out");
    expect(logins.map((l) => l.password)).toEqual(["pw-wrong", "pw-right"]);
    expect(logins.map((l) => l.email)).toEqual(["ana@example.test", "ana@example.test"]);
  });
});

describe("the account panel's drawings", () => {
  it("end on the newest state when an older drawing finishes last", async () => {
    // Sync is on; each look at whether the key is held waits until the test answers it.
    const locks: ((locked: boolean) => void)[] = [];
    const engine = {
      enabled: () => true,
      locked: () => new Promise<boolean>((resolve) => locks.push(resolve)),
      datasets: () => [],
      config: () => ({ enabled: true, status: {} }),
      syncAll: async () => undefined,
    } as unknown as SyncEngine;
    const { container, panel, reads } = setup(engine);
    void panel.refresh();
    reads[0]("t-1");
    await eventually(() => locks.length).toBe(1);
    locks[0](false);
    const button = (text: string) => [...container.querySelectorAll("button")].find((b) => b.textContent === text);
    await eventually(() => button("Sync now")).toBeTruthy();

    button("Sync now")!.click();
    await eventually(() => locks.length).toBe(2);
    // The tab is shown again while the sync is busy: that drawing sees every button disabled.
    void panel.refresh();
    await eventually(() => locks.length).toBe(3);
    locks[1](false);
    await eventually(() => locks.length).toBe(4);
    locks[3](false);
    await eventually(() => container.textContent).toContain("Synced.");
    locks[2](false);
    // Every promise callback has run once a new task starts.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(container.textContent).toContain("Synced.");
    expect(button("Sign out")?.disabled).toBe(false);
    expect(button("Sync now")?.disabled).toBe(false);
  });
});

describe("the account panel's sync part", () => {
  const engine = (enabled: boolean, locked: boolean) =>
    ({ enabled: () => enabled, locked: async () => locked, datasets: () => [], config: () => ({ enabled, status: {} }) }) as unknown as SyncEngine;

  it.each([
    ["off", false, false, [], ["Sign out", "Enable sync"]],
    ["off, enabling", false, false, ["Enable sync"], ["Sign out", "Set passphrase & sync", "Cancel"]],
    ["back off after a cancel", false, false, ["Enable sync", "Cancel"], ["Sign out", "Enable sync"]],
    ["on without the key", true, true, [], ["Sign out", "Unlock & sync", "Cancel"]],
    ["on", true, false, [], ["Sign out", "Sync now", "Change passphrase", "Disable sync"]],
    ["on, changing the passphrase", true, false, ["Change passphrase"], ["Sign out", "Sync now", "Change & re-push", "Cancel"]],
    [
      "on, disabling",
      true,
      false,
      ["Disable sync"],
      ["Sign out", "Sync now", "Disable, keep server copies", "Disable & delete server copies", "Cancel"],
    ],
  ])("shows its controls where sync is %s", async (_, enabled, locked, clicks, shown) => {
    const { panel, reads, buttons, click } = setup(engine(enabled, locked));
    const refreshed = panel.refresh();
    reads[0]("t-1");
    await refreshed;
    for (const text of clicks) {
      click(text);
      await eventually(() => buttons()).not.toContain(text);
    }
    expect(buttons()).toEqual(shown);
  });

  it("asks for an account while signed out", async () => {
    const { container, panel, reads, buttons } = setup(engine(true, false));
    const refreshed = panel.refresh();
    reads[0](null);
    await refreshed;
    expect(buttons()).toEqual(["Sign in", "Create an account"]);
    expect(container.textContent).toContain("Sync needs an account — sign in above.");
  });
});

describe("a disposed account panel", () => {
  it.each([
    ["opens the sign-up page, takes the sign-in and draws a late refresh", false],
    ["does none of it", true],
  ])("%s", async (_, disposed) => {
    const { container, panel, reads, opened, buttons, click, field, type } = setup();
    await eventually(() => buttons()).toContain("Create an account");
    type(field("email"), "ana@example.test");
    type(field("password"), "pw-right");
    // the refresh waits on the token store until after the dispose
    const refreshed = panel.refresh();
    if (disposed) panel.dispose();
    click("Create an account");
    expect(opened.length).toBe(disposed ? 0 : 1);
    // the panel's own handler keeps the page from submitting the form
    const submitted = container.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true }));
    expect(submitted).toBe(disposed);
    await eventually(() => reads.length).toBe(1);
    reads[0]("t-1");
    await refreshed;
    expect(container.textContent?.includes("Sign out")).toBe(!disposed);
  });
});
