// The account on the product site: sign-in, the account token, the cached user, and the
// client and authorization headers of every account and sync request.

import { headerObject, type FetchLike, type FetchOptions, type ResponseLike } from "./relay";
import { readKey, removeKey, writeKey, type KeyValueStorage } from "../ui/storage";

export interface AccountUser {
  id: unknown;
  email: string;
  name?: string;
  [other: string]: unknown;
}

/** The host's protected store for the token. */
export interface TokenStore {
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  remove(): Promise<void>;
}

export const USER_KEY = "parlowen.account.user";
export const LEGACY_TOKEN_KEY = "parlowen.account.token";

export class AccountError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = "AccountError";
  }
}

export function clientIdentifier(platform: string): string {
  const lower = platform.toLowerCase();
  if (lower.includes("win")) return "desktop-windows";
  if (lower.includes("mac")) return "desktop-macos";
  return "desktop-linux";
}

async function parseBody(response: ResponseLike): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export interface AccountClientOptions {
  baseUrl: string;
  fetchFn: FetchLike;
  storage: KeyValueStorage | undefined;
  tokens: TokenStore;
  client: string;
}

export class AccountClient {
  readonly baseUrl: string;
  private held: string | null = null;
  // Counts sign-ins and sign-outs, so a stored-token read that answers after one of them
  // does not put back what the store held before it.
  private changes = 0;
  private loading: Promise<void> | null = null;

  constructor(private readonly options: AccountClientOptions) {
    this.baseUrl = options.baseUrl;
  }

  /**
   * Reads the stored token once per page; until it has arrived the account reads as signed
   * out. A token an earlier install kept in local storage moves into the protected store.
   */
  load(): Promise<void> {
    this.loading ??= (async () => {
      const changes = this.changes;
      const legacy = readKey(this.options.storage, LEGACY_TOKEN_KEY);
      if (legacy) {
        try {
          await this.options.tokens.set(legacy);
          removeKey(this.options.storage, LEGACY_TOKEN_KEY);
        } catch {
          // stays where it was; the next start tries again
        }
      }
      let stored: string | null;
      try {
        stored = (await this.options.tokens.get()) ?? null;
      } catch {
        stored = null;
      }
      if (this.changes === changes) this.held = stored;
    })();
    return this.loading;
  }

  token(): string | null {
    return this.held;
  }

  signedIn(): boolean {
    return this.token() !== null;
  }

  cachedUser(): AccountUser | null {
    const text = readKey(this.options.storage, USER_KEY);
    if (text === null) return null;
    try {
      const user: unknown = JSON.parse(text);
      return user && typeof user === "object" ? (user as AccountUser) : null;
    } catch {
      return null;
    }
  }

  fetch(url: string, options: FetchOptions = {}): Promise<ResponseLike> {
    const full = url.startsWith("/") ? this.baseUrl + url : url;
    const headers = headerObject(options.headers);
    headers["x-parlowen-client"] = this.options.client;
    const token = this.token();
    if (token !== null) headers.authorization = `Bearer ${token}`;
    return this.options.fetchFn(full, { ...options, headers });
  }

  async json(url: string, options: FetchOptions = {}): Promise<Record<string, unknown>> {
    const response = await this.fetch(url, options);
    const body = await parseBody(response);
    if (!response.ok) {
      const message = typeof body.error === "string" ? body.error : `request failed (${response.status})`;
      throw new AccountError(response.status, message);
    }
    return body;
  }

  async login(email: string, password: string): Promise<AccountUser> {
    const body = await this.json("/api/auth/login", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email, password }),
    });
    if (typeof body.token !== "string" || body.token === "") {
      throw new AccountError(500, "the server did not return a session for this app");
    }
    await this.options.tokens.set(body.token);
    this.changes += 1;
    this.held = body.token;
    writeKey(this.options.storage, USER_KEY, JSON.stringify(body.user ?? null));
    return body.user as AccountUser;
  }

  async me(): Promise<AccountUser | null> {
    if (this.token() === null) return null;
    const response = await this.fetch("/api/auth/me");
    if (!response.ok) return null;
    const body = await parseBody(response);
    if (body.user && typeof body.user === "object") {
      writeKey(this.options.storage, USER_KEY, JSON.stringify(body.user));
      return body.user as AccountUser;
    }
    await this.forget();
    return null;
  }

  async logout(): Promise<void> {
    try {
      await this.fetch("/api/auth/logout", { method: "POST" });
    } catch {
      // signing out here does not depend on the server
    }
    await this.forget();
  }

  async forget(): Promise<void> {
    this.changes += 1;
    this.held = null;
    try {
      await this.options.tokens.remove();
    } catch {
      // the token is gone from this page either way
    }
    removeKey(this.options.storage, USER_KEY);
  }
}

export const SERVER_ERROR_TEXTS: readonly [RegExp, string][] = [
  [/^invalid email or password$/i, "That email and password do not match. Check both, or reset your password below."],
  [/^an account with this email already exists$/i, "There is already an account with this email. Sign in instead, or reset the password if you have forgotten it."],
  [/^invalid email$/i, "That does not look like an email address. Check it and try again."],
  [/^password must be at least (\d+) characters$/i, "Your password needs at least $1 characters."],
  [/^password too long$/i, "That password is too long. 512 characters is the limit."],
  [/^current password is wrong$/i, "That is not your current password. Try again, or sign out and use the reset link."],
  [/^unauthorized$/i, "You are signed out. Sign in and try again."],
  [/^forbidden$/i, "Your account cannot do that."],
  [/^too many.*$/i, "Too many attempts. Wait a minute and try again."],
  [/^(login|signup) failed \((\d+)\)$/i, "The server did not answer properly (status $2). Try again in a moment."],
  [/^request failed \((\d+)\)$/i, "The server did not answer properly (status $1). Try again in a moment."],
  [/^could not load your account$/i, "Your account could not be loaded. Reload the page, or sign in again."],
  [/^(failed to fetch|networkerror|load failed).*$/i, "The network dropped. Check the connection and try again."],
];

export function humanizeError(error: unknown, fallback = "Something went wrong. Try again."): string {
  const raw = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  const message = raw.trim();
  if (!message) return fallback;
  for (const [pattern, text] of SERVER_ERROR_TEXTS) {
    const match = pattern.exec(message);
    if (match) return text.replace("$1", match[1] ?? "").replace("$2", match[2] ?? "");
  }
  const capital = message[0].toUpperCase() + message.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}
