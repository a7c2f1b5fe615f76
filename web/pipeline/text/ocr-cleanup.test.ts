import { describe, expect, it } from "vitest";
import { cleanOcrText, cutAddressTail, isBoilerplateLine, pictureLines, rejoinWrappedLines, stripBulletGlyph } from "./ocr-cleanup";

describe("rejoinWrappedLines", () => {
  it.each([
    ["The quick brown\nfox jumps.", "The quick brown fox jumps."],
    ["Stop.\nGo on", "Stop.\nGo on"],
    ["He said “stop.”\nThen left", "He said “stop.”\nThen left"],
    ["Wait (see below.)\nnext", "Wait (see below.)\nnext"],
    ["inter-\nnational", "inter- national"],
    ["one\r\ntwo\rthree", "one two three"],
    ["  first  \n\n \t \n\n second ", "first\n\nsecond"],
    ["a\n   \nb", "a\n\nb"],
    ["終わり。\n次", "終わり。\n次"],
    ["Note:\nitem", "Note:\nitem"],
    ["\n\n", ""],
  ])("%j becomes %j", (text, expected) => {
    expect(rejoinWrappedLines(text)).toBe(expected);
  });
});

describe("stripBulletGlyph", () => {
  it.each([
    ["• First item", "First item"],
    ["e First item", "First item"],
    ["  ► Next", "Next"],
    ["eFirst", "First"],
    ["® Brand", "Brand"],
    ["e first", "first"],
    ["- 42", "- 42"],
    ["EXIT now", "EXIT now"],
    ["ERROR in line 3", "ERROR in line 3"],
    ["Every day", "Every day"],
    ["*Note", "Note"],
    ["+ Plus sign", "Plus sign"],
    ["» » Twice", "» » Twice"],
  ])("%j becomes %j", (line, expected) => {
    expect(stripBulletGlyph(line)).toBe(expected);
  });
});

describe("isBoilerplateLine", () => {
  it.each([
    ["Page 2 of 10 — call 555-123-4567", true],
    ["www.example.com · info@example.org · 555-123-4567", true],
    ["Visit www.example.com or mail info@example.org", false],
    ["Suite 400, 12 Main Street, Toronto ON M5V 2T6", true],
    ["Call 1-800-555-1234 or visit https://example.com today for more", true],
    ["Page 2 of 10", false],
    ["555-123-4567", false],
    ["Short www.x", false],
    ["Our office on Main street is open every weekday morning and evening for all visitors who need help", false],
    ["The meeting starts at nine and ends around noon.", false],
  ])("%j is boilerplate: %s", (line, expected) => {
    expect(isBoilerplateLine(line)).toBe(expected);
  });
});

describe("cutAddressTail", () => {
  it.each([
    ["Please sign the form and return it today. Initials: J.D.", "Please sign the form and return it today."],
    ["Short one. Initials: J.D.", "Short one. Initials: J.D."],
    ["Thank you for your order today! (555) 123-4567", "Thank you for your order today!"],
    ["Thank you for your order today! Call (555) 123-4567", "Thank you for your order today! Call (555) 123-4567"],
    ["We are happy to welcome you here. 221 Baker Street London", "We are happy to welcome you here."],
    ["Read the full terms and conditions. www.example.com/terms", "Read the full terms and conditions."],
    ["The council approved the new plan. Member of the Board", "The council approved the new plan."],
    ["Nous vous remercions de votre aide. Membre du conseil", "Nous vous remercions de votre aide."],
    ["Read the terms and the conditions www.example.com", "Read the terms and the conditions www.example.com"],
    ["www.example.com is where the rules are written.", "www.example.com is where the rules are written."],
  ])("%j becomes %j", (line, expected) => {
    expect(cutAddressTail(line)).toBe(expected);
  });
});

describe("cleanOcrText", () => {
  it.each([
    ["• Bring your ticket\nand passport.\n\nPage 2 of 10 — call 555-123-4567", "Bring your ticket and passport."],
    ["Dear customer,\nplease sign the form and return it today. Initials: J.D.", "Dear customer, please sign the form and return it today."],
    ["First paragraph.\n\nSecond one.", "First paragraph.\nSecond one."],
    ["Page 2 of 10 — call 555-123-4567\nwww.example.com info@example.com 1-800-555-1234", ""],
    ["  \n ", ""],
  ])("%j becomes %j", (text, expected) => {
    expect(cleanOcrText(text)).toBe(expected);
  });
});

describe("pictureLines", () => {
  it.each([
    ["OPEN DAILY\n12/04/2024\n— — —\nfrom nine\nto five.", ["OPEN DAILY from nine to five."]],
    ["Menu\n\ne  Soup   of the day\n\nPage 2 of 10 — call 555-123-4567", ["Menu", "Soup of the day"]],
    ["Title\r\n\r\nBody text here.", ["Title", "Body text here."]],
    ["12/04/2024\n— — —", []],
    ["", []],
  ])("%j gives %j", (text, expected) => {
    expect(pictureLines(text)).toEqual(expected);
  });
});
