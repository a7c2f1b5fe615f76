import { describe, expect, it } from "vitest";
import { AccountClient, AccountError, clientIdentifier, humanizeError, type TokenStore } from "./account";
import { createNetFetch, type FetchLike } from "./relay";
import { MemoryStorage } from "./memory-storage.fixture";

function memoryTokens(initial: string | null = null): TokenStore & { value: string | null } {
  return {
    value: initial,
    async get() {
      return this.value;
    },
    async set(t) {
      this.value = t;
    },
    async remove() {
      this.value = null;
    },
  };
}

/** A relay answering from a table by "METHOD path"; records what it was asked. */
function fakeRelay(answers: Record<string, { status: number; body?: string; headers?: Record<string, string> }>) {
  const calls: { command: string; req: { url: string; method: string; headers: Record<string, string>; body: string | null } }[] = [];
  const invoke = async (command: string, args: Record<string, unknown>) => {
    const req = args.req as (typeof calls)[number]["req"];
    calls.push({ command, req });
    const answer = answers[`${req.method} ${new URL(req.url).pathname}`];
    if (!answer) throw "network: no route";
    return { status: answer.status, headers: answer.headers ?? {}, body: answer.body ?? "" };
  };
  return { calls, fetch: createNetFetch(invoke) };
}

describe("netFetch", () => {
  it("upper-cases the method, copies headers in lower case, drops non-text bodies and answers 204", async () => {
    const relay = fakeRelay({ "DELETE /api/sync/tm": { status: 204, headers: { "x-a": "1" } }, "POST /x": { status: 409, body: "{}" } });
    const gone = await relay.fetch("https://site.test/api/sync/tm", { method: "delete", headers: { "X-One": "1" }, body: "ignored?" });
    expect(gone.status).toBe(204);
    expect(await gone.text()).toBe("");
    expect(gone.headers.get("x-a")).toBe("1");
    const conflict = await relay.fetch(new URL("https://site.test/x"), { method: "POST", headers: [["If-Match", "3"]], body: new Uint8Array(2) });
    expect(conflict.status).toBe(409);
    expect(conflict.ok).toBe(false);
    expect(relay.calls.map((c) => c.req)).toEqual([
      { url: "https://site.test/api/sync/tm", method: "DELETE", headers: { "x-one": "1" }, body: "ignored?" },
      { url: "https://site.test/x", method: "POST", headers: { "if-match": "3" }, body: null },
    ]);
  });

  it("rejects with the relay's message", async () => {
    const relay = fakeRelay({});
    await expect(relay.fetch("https://site.test/none")).rejects.toBe("network: no route");
  });
});

describe("account client", () => {
  const make = (fetchFn: FetchLike, token: string | null = null) => {
    const storage = new MemoryStorage();
    const tokens = memoryTokens(token);
    const client = new AccountClient({ baseUrl: "https://site.test", fetchFn, storage, tokens, client: "desktop-linux" });
    return { client, storage, tokens };
  };

  it("signs in, stores the token and user, and decorates later requests", async () => {
    const relay = fakeRelay({
      "POST /api/auth/login": { status: 200, body: JSON.stringify({ token: "t-1", user: { id: 7, email: "a@b.c" } }) },
      "GET /elsewhere": { status: 200, body: "{}" },
    });
    const { client, storage, tokens } = make(relay.fetch);
    await client.load();
    expect(client.signedIn()).toBe(false);
    expect(await client.login("a@b.c", " pw ")).toEqual({ id: 7, email: "a@b.c" });
    expect(tokens.value).toBe("t-1");
    expect(JSON.parse(storage.getItem("parlowen.account.user")!)).toEqual({ id: 7, email: "a@b.c" });
    expect(relay.calls[0].req.headers).toEqual({ "content-type": "application/json", "x-parlowen-client": "desktop-linux" });
    expect(JSON.parse(relay.calls[0].req.body!)).toEqual({ email: "a@b.c", password: " pw " });
    await client.fetch("https://site.test/elsewhere", { headers: { Authorization: "Basic x" } });
    expect(relay.calls[1].req.headers).toEqual({ authorization: "Bearer t-1", "x-parlowen-client": "desktop-linux" });
  });

  it("fails sign-in without a token and stores nothing", async () => {
    const relay = fakeRelay({ "POST /api/auth/login": { status: 200, body: JSON.stringify({ user: { id: 1 } }) } });
    const { client, storage, tokens } = make(relay.fetch);
    await expect(client.login("a", "b")).rejects.toEqual(new AccountError(500, "the server did not return a session for this app"));
    expect(tokens.value).toBeNull();
    expect(storage.getItem("parlowen.account.user")).toBeNull();
  });

  it.each<[number, string | undefined, string]>([
    [401, JSON.stringify({ error: "Invalid email or password" }), "Invalid email or password"],
    [502, "<html>", "request failed (502)"],
    [400, JSON.stringify({ error: "" }), ""],
  ])("turns a %d answer into an AccountError", async (status, body, message) => {
    const relay = fakeRelay({ "POST /api/auth/login": { status, body } });
    const { client } = make(relay.fetch);
    const error = await client.login("a", "b").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AccountError);
    expect((error as AccountError).status).toBe(status);
    expect((error as AccountError).message).toBe(message);
  });

  it("me: a user refreshes the cache, an empty answer signs out here, a failure keeps the token", async () => {
    const fresh = fakeRelay({ "GET /api/auth/me": { status: 200, body: JSON.stringify({ user: { id: 2, email: "x" } }) } });
    const a = make(fresh.fetch, "t");
    await a.client.load();
    expect(await a.client.me()).toEqual({ id: 2, email: "x" });
    expect(a.client.cachedUser()).toEqual({ id: 2, email: "x" });

    const empty = fakeRelay({ "GET /api/auth/me": { status: 200, body: "{}" } });
    const b = make(empty.fetch, "t");
    await b.client.load();
    expect(await b.client.me()).toBeNull();
    expect(b.client.signedIn()).toBe(false);
    expect(b.tokens.value).toBeNull();

    const broken = fakeRelay({ "GET /api/auth/me": { status: 500 } });
    const c = make(broken.fetch, "t");
    await c.client.load();
    expect(await c.client.me()).toBeNull();
    expect(c.client.signedIn()).toBe(true);
  });

  it("moves a token left in local storage into the protected store", async () => {
    const { client, storage, tokens } = make(fakeRelay({}).fetch);
    storage.setItem("parlowen.account.token", "legacy");
    await client.load();
    expect(tokens.value).toBe("legacy");
    expect(storage.getItem("parlowen.account.token")).toBeNull();
    expect(client.token()).toBe("legacy");
  });

  // The host answers the stored-token read late on a busy machine: a sign-in or sign-out
  // made meanwhile is newer than what that read found.
  it.each<[string, string | null, (client: AccountClient) => Promise<unknown>, string | null]>([
    ["a sign-in", null, (client) => client.login("a@b.c", "pw"), "t-1"],
    ["a sign-out", "t-old", (client) => client.logout(), null],
  ])("a token read answered after %s does not undo it", async (_name, stored, change, token) => {
    const relay = fakeRelay({
      "POST /api/auth/login": { status: 200, body: JSON.stringify({ token: "t-1", user: { id: 7, email: "a@b.c" } }) },
      "POST /api/auth/logout": { status: 204 },
    });
    const { client, tokens } = make(relay.fetch, stored);
    let answer: () => void = () => undefined;
    const read = tokens.get.bind(tokens);
    const held = new Promise<void>((resolve) => (answer = resolve));
    tokens.get = async () => {
      const found = await read();
      await held;
      return found;
    };
    const loaded = client.load();
    await change(client);
    answer();
    await loaded;
    expect(client.token()).toBe(token);
    expect(tokens.value).toBe(token);
  });

  it.each([
    ["Win32", "desktop-windows"],
    ["MacIntel", "desktop-macos"],
    ["Linux x86_64", "desktop-linux"],
  ])("client identifier on %s", (platform, id) => {
    expect(clientIdentifier(platform)).toBe(id);
  });
});

describe("humanizeError", () => {
  it.each<[unknown, string]>([
    [new Error("INVALID email or password"), "That email and password do not match. Check both, or reset your password below."],
    ["password must be at least 12 characters", "Your password needs at least 12 characters."],
    ["signup failed (502)", "The server did not answer properly (status 502). Try again in a moment."],
    [new AccountError(503, "request failed (503)"), "The server did not answer properly (status 503). Try again in a moment."],
    ["Too many requests, slow down", "Too many attempts. Wait a minute and try again."],
    ["Failed to fetch", "The network dropped. Check the connection and try again."],
    ["network: Could not connect to server", "Network: Could not connect to server."],
    ["GET /api/sync/glossary → 500", "GET /api/sync/glossary → 500."],
    ["done already!", "Done already!"],
    ["   ", "Something went wrong. Try again."],
    [42, "Something went wrong. Try again."],
  ])("%j", (error, text) => {
    expect(humanizeError(error)).toBe(text);
  });
});
