import { expect, it } from "vitest";
import type { EngineAdapter } from "./engine/adapters";
import * as finish from "./repairs/finish";
import * as fixes from "./repairs/fixes";
import * as register from "./repairs/register";
import * as repairs from "./repairs/repairs";
import * as adapters from "./engine/adapters";
import * as host from "./engine/host";
import * as judge from "./engine/judge";
import * as consistency from "./guards/consistency";
import * as guards from "./guards/guards";
import * as meaningGuards from "./guards/meaning-guards";
import * as detect from "./language/detect";
import * as languages from "./language/languages";
import * as glossaryStore from "./stores/glossary-store";
import * as tmStore from "./stores/tm-store";
import * as segment from "./text/segment";
import * as shield from "./text/shield";
import * as pipeline from "./index";
import * as orchestrator from "./orchestrator";

// Each name the pages use must be the very thing its own module exports, not a stand-in of
// the same name; `translate` alone stands in, as it loads the orchestrator on its first call.
it.each([
  ["orchestrator", orchestrator, ["SameLanguageError", "planSentences"]],
  ["languages", languages, ["LANGUAGES"]],
  ["detect", detect, ["detectLanguage"]],
  ["segment", segment, ["splitSentences", "segmentParagraph", "splitLongSentence"]],
  ["shield", shield, ["shieldText", "unshieldText", "compileGlossary"]],
  ["tmStore", tmStore, ["tmKey", "getTmStore"]],
  ["glossaryStore", glossaryStore, ["glossaryKey", "parseGlossaryKey", "glossaryForPair"]],
  ["guards", guards, ["checkNumbers", "isStructurallySuspect"]],
  ["meaningGuards", meaningGuards, ["meaningGuardWarnings"]],
  ["consistency", consistency, ["findInconsistentTerms"]],
  ["repairs", repairs, ["cleanupChain", "cutRepeatedTail", "trimLoopingTail"]],
  ["fixes", fixes, ["applyOrthography", "applyContextFixes"]],
  ["finish", finish, ["dropHallucinatedTail", "restoreEndMark"]],
  ["register", register, ["harmonizeRegister"]],
  ["adapters", adapters, ["nativeEngine", "wrapEngine"]],
  ["judge", judge, ["engineJudge", "probeJudge", "judgeScore"]],
  ["host", host, ["setHostInvoke"]],
] as [string, Record<string, unknown>, string[]][])("offers the pages the names of %s as they are", (_module, module, names) => {
  const offered = pipeline as Record<string, unknown>;
  for (const name of names) {
    expect(module[name], name).toBeDefined();
    expect(offered[name], name).toBe(module[name]);
  }
});

it("translates through the orchestrator it loads, with the options it was given", async () => {
  const engine: EngineAdapter = { id: "upper", where: "device", translate: async (text) => text.toUpperCase() };
  const options = { source: "eng_Latn", target: "spa_Latn", engine, tier: "best" };
  const text = "The first sentence. The second one follows.\n\nA new paragraph.";
  const sentences: number[] = [];
  const result = await pipeline.translate(text, { ...options, onSentence: (s) => sentences.push(s.index) });
  expect(result.text).toMatch(/^THE FIRST SENTENCE\./);
  expect(result).toEqual(await orchestrator.translate(text, options));
  expect(sentences.sort()).toEqual([0, 1, 2]);
});
