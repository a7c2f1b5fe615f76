import { describe, expect, it } from "vitest";
import { countTerm, escapeRegex, replaceTerm, termRegex } from "./terms";

describe("term expressions", () => {
  it.each([
    // term, text, options, matches
    ["a+b", "if a+b=c", {}, 1],
    ["a+b", "if a+bc", {}, 0],
    ["a+b", "if aab=c", {}, 0],
    ["cat", "concatenate", {}, 0],
    ["cat", "concatenate", { wholeWord: false }, 1],
    ["cat", "Cat, cat and CAT.", {}, 3],
    ["cat", "Cat, cat and CAT.", { caseSensitive: true }, 1],
    ["  bank ", "the bank's bank", {}, 2],
    ["bank", "bank2 and 2bank", {}, 0],
    ["straße", "Die STRASSE und die Straße", {}, 1],
    ["ñu", "el ñu y el ñuño", {}, 1],
    ["(x)", "f(x) = (x)", {}, 1],
    ["[a]", "a [a] [b]", {}, 1],
    ["\\d", "\\d and 5", {}, 1],
    ["", "anything", {}, 0],
    ["   ", "   ", {}, 0],
  ])("%j in %j with %j counts %i", (term, text, options, expected) => {
    expect(countTerm(text, term, options)).toBe(expected);
  });

  it("gives no expression for a blank term and leaves the text alone", () => {
    expect(termRegex("")).toBeUndefined();
    expect(termRegex(" \t")).toBeUndefined();
    expect(replaceTerm("keep me", " ", "x")).toBe("keep me");
  });

  it("gives no expression for a term longer than a glossary term may be, and counts or replaces nothing", () => {
    const long = "t".repeat(100_000);
    expect(termRegex(long)).toBeUndefined();
    expect(countTerm(`a ${long} b`, long)).toBe(0);
    expect(replaceTerm("keep me", long, "x")).toBe("keep me");
    expect(countTerm(`a ${"t".repeat(200)} b`, "t".repeat(200))).toBe(1);
  });

  it("escapes every pattern character", () => {
    const specials = ".*+?^${}()|[]\\";
    expect(escapeRegex(specials)).toBe(specials.replace(/./g, "\\$&"));
    expect(new RegExp(`^${escapeRegex(specials)}$`, "u").test(specials)).toBe(true);
  });

  it.each([
    ["Das Bank ist da. Bank!", "Bank", "Ufer", "Das Ufer ist da. Ufer!"],
    ["a bank", "bank", "$1", "a $1"],
    ["a bank", "bank", "$&$&", "a $&$&"],
    ["a bank", "bank", "$'", "a $'"],
    ["banking bank", "bank", "shore", "banking shore"],
  ])("replaces in %j the term %j by %j literally", (text, term, replacement, expected) => {
    expect(replaceTerm(text, term, replacement)).toBe(expected);
  });

  it("can be used again: the global expression does not keep its position between calls", () => {
    expect(countTerm("cat cat", "cat")).toBe(2);
    expect(countTerm("cat cat", "cat")).toBe(2);
  });
});
