// The host reads every command as UTF-8 JSON, in which half of a surrogate pair has no
// encoding: one such code unit in a text fails the whole request. Pasted or decoded text can
// hold one, so text bound for the engine has each lone half replaced by U+FFFD first.

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with every unpaired surrogate replaced by U+FFFD; pairs are kept. */
export const wellFormedText = (text: string): string => text.replace(LONE_SURROGATE, "\uFFFD");
