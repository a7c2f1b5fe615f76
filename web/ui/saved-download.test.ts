import { describe, expect, it } from "vitest";
import { savedDownload, savedLine } from "./saved-download";

describe("a saved download", () => {
  it("reads only a report with a name and a path", () => {
    expect(savedDownload({ name: "a.es.txt", path: "/h/Downloads/a.es (1).txt" })).toEqual({ name: "a.es.txt", path: "/h/Downloads/a.es (1).txt" });
    for (const payload of [null, "x", { name: "a" }, { name: "a", path: "" }, { name: 1, path: "/p" }]) {
      expect(savedDownload(payload)).toBeUndefined();
    }
  });

  it("names the file the shell chose and its folder", () => {
    expect(savedLine("/home/u/Downloads/minutes.es (2).txt")).toBe("Saved as “minutes.es (2).txt” in /home/u/Downloads");
    expect(savedLine("/a.txt")).toBe("Saved as “a.txt” in /");
  });
});
