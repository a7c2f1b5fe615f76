type Blanker = (text: string) => string;
export function blankElements(tag: string): Blanker;
export const blankBetweenTags: Blanker;
export const ZIP_BLANKERS: Partial<Record<string, (name: string) => Blanker | undefined>>;
export const blankRtf: Blanker;
export const blankXliff: Blanker;
export function latin1(bytes: Uint8Array): string;
export function utf8(bytes: Uint8Array): string;
export function zipEntries(bytes: Uint8Array): { name: string; bytes: Uint8Array }[];
