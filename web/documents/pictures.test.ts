import { describe, expect, it } from "vitest";
import { isUnopenablePicture, pictureFormat, pictureOutputName, pictureRefusal, pictureResultText } from "./pictures";

describe("which pictures are read", () => {
  it.each([
    ["photo.JPG", "jpg", null],
    ["scan.tiff", "tiff", null],
    ["shot.Png", "png", null],
    ["IMG_0001.HEIC", null, '"IMG_0001.HEIC" is a format this app cannot open (iPhones shoot HEIC by default). Export or share it as JPEG or PNG first.'],
    ["raw.Dng", null, '"raw.Dng" is a format this app cannot open (iPhones shoot HEIC by default). Export or share it as JPEG or PNG first.'],
    ["letter.pdf", null, '"letter.pdf" is not a picture. Use .png, .jpg, .jpeg, .webp, .gif, .bmp, .tif, .tiff.'],
    ["png", null, '"png" is not a picture. Use .png, .jpg, .jpeg, .webp, .gif, .bmp, .tif, .tiff.'],
  ])("%s", (name, format, refusal) => {
    expect(pictureFormat(name)).toBe(format);
    expect(pictureRefusal(name)).toBe(refusal);
  });

  it("knows the unopenable kinds by their last extension only", () => {
    expect(isUnopenablePicture("holiday.heic.png")).toBe(false);
    expect(isUnopenablePicture("holiday.png.heic")).toBe(true);
  });
});

describe("a picture's written translation", () => {
  it("puts each line above its translation, pairs a blank line apart", () => {
    expect(pictureOutputName("menu.photo.JPG", "spa_Latn")).toBe("menu.photo.es.txt");
    expect(
      pictureResultText([
        { line: "Open daily", translation: "Abierto a diario" },
        { line: "Soup", translation: "Sopa" },
      ]),
    ).toBe("Open daily\nAbierto a diario\n\nSoup\nSopa\n");
  });
});
