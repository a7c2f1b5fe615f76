// Which pictures the system recogniser reads, the tab's refusals, and a picture's translation
// as the text the Batch tab writes.
import { floresToBcp47 } from "../pipeline/index";

export const PICTURE_FORMATS = ["png", "jpg", "jpeg", "webp", "gif", "bmp", "tif", "tiff"] as const;

export const PICTURE_ACCEPT = PICTURE_FORMATS.map((f) => "." + f).join(",");

const UNOPENABLE = /\.(heic|heif|avif|psd|raw|cr2|nef|arw|dng)$/i;

/** The lower-cased extension when it is a picture format, else null. */
export function pictureFormat(fileName: string): string | null {
  const ext = fileName.match(/\.([A-Za-z0-9]+)$/)?.[1].toLowerCase();
  return ext !== undefined && (PICTURE_FORMATS as readonly string[]).includes(ext) ? ext : null;
}

export const isUnopenablePicture = (fileName: string): boolean => UNOPENABLE.test(fileName);

/** Why a chosen file is not read, or null for a picture the recogniser opens. */
export function pictureRefusal(fileName: string): string | null {
  if (isUnopenablePicture(fileName)) {
    return `"${fileName}" is a format this app cannot open (iPhones shoot HEIC by default). Export or share it as JPEG or PNG first.`;
  }
  if (pictureFormat(fileName) === null) {
    return `"${fileName}" is not a picture. Use ${PICTURE_FORMATS.map((f) => "." + f).join(", ")}.`;
  }
  return null;
}

export const NO_TEXT_IN_PICTURE =
  "No readable text was found in this picture. Photograph the text straight on, filling the frame, in even light — or try a screenshot instead.";

/** "<name without its last extension>.<BCP-47 tag>.txt" */
export const pictureOutputName = (fileName: string, target: string): string =>
  `${fileName.replace(/\.[A-Za-z0-9]+$/, "")}.${floresToBcp47(target)}.txt`;

/** Each line above its translation, pairs a blank line apart, one line end at the end. */
export const pictureResultText = (pairs: readonly { line: string; translation: string }[]): string =>
  pairs.map((pair) => `${pair.line}\n${pair.translation}`).join("\n\n") + "\n";
