// The product web site. The host's relay carries the same value as its default allowed origin
// (src/net/site_origin.hpp); a test holds the two together.
export const SITE_ORIGIN = "https://parlowen.app";

/**
 * The origin account and sync requests go to: the built-in one, unless the host replaced its
 * relay's allowed origin (PARLOWEN_ORIGIN) and told the page through its bridge.
 */
export function siteOrigin(): string {
  const replaced = (globalThis as { __PARLOWEN_SITE_ORIGIN__?: unknown }).__PARLOWEN_SITE_ORIGIN__;
  return typeof replaced === "string" ? replaced : SITE_ORIGIN;
}
