import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { SITE_ORIGIN } from "./site";

describe("SITE_ORIGIN", () => {
  it("is the host relay's default origin too", () => {
    const header = readFileSync(new URL("../../src/net/site_origin.hpp", import.meta.url), "utf8");
    expect(header).toContain(`kSiteOrigin = "${SITE_ORIGIN}";`);
    expect(SITE_ORIGIN).toMatch(/^https:\/\/[^/]+$/);
  });
});
