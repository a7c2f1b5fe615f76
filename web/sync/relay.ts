// `netFetch`: the web platform's fetch, carried by the host's relay. The pages may not reach
// the product site themselves; every account and sync request goes through `net_request`.

import { netRequest } from "../bridge/commands";

export type InvokeFn = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** The slice of a fetch response that the account and sync code reads. */
export interface ResponseLike {
  readonly status: number;
  readonly ok: boolean;
  readonly headers: { get(name: string): string | null };
  text(): Promise<string>;
}

export interface FetchOptions {
  method?: string;
  headers?: unknown;
  body?: unknown;
}

export type FetchLike = (input: unknown, options?: FetchOptions) => Promise<ResponseLike>;

interface NetAnswer {
  status: number;
  headers: Record<string, string>;
  body: string;
}

interface HeadersLike {
  forEach(callback: (value: string, name: string) => void): void;
}

type PlatformGlobals = {
  Headers: new (init?: unknown) => HeadersLike;
  Response: new (body: string | null, init: { status: number; headers: Record<string, string> }) => ResponseLike;
};

const platform = () => globalThis as unknown as PlatformGlobals;

// Statuses whose answer has no body: the platform's Response refuses even an empty one.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

export function requestUrl(input: unknown): string {
  if (typeof input === "string") return input;
  if (input && typeof input === "object") {
    const { href, url } = input as { href?: unknown; url?: unknown };
    if (typeof href === "string") return href;
    if (typeof url === "string") return url;
  }
  return String(input);
}

export function headerObject(init: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  new (platform().Headers)(init ?? undefined).forEach((value, name) => {
    out[name] = value;
  });
  return out;
}

export function createNetFetch(invoke: InvokeFn): FetchLike {
  return async (input, options = {}) => {
    const req = {
      url: requestUrl(input),
      method: (options.method ?? "GET").toUpperCase(),
      headers: headerObject(options.headers),
      body: typeof options.body === "string" ? options.body : null,
    };
    const answer = (await netRequest(invoke, req)) as NetAnswer;
    const body = NULL_BODY_STATUSES.has(answer.status) ? null : answer.body;
    return new (platform().Response)(body, { status: answer.status, headers: answer.headers });
  };
}
