// The Dub tab: one audio or video file at a time is transcribed, translated line by line,
// spoken by a neural voice, fitted to the original timeline and mixed over its own sound.

import { downloadBlob } from "../../ui/drop-zone.view";
import { errorMessage } from "../../ui/errors";
import { fillLanguageOptions } from "../../ui/prefs.view";
import type { EngineTabArgs, TabHandle } from "../../ui/tabs.view";
import {
  LANGUAGES,
  getTmStore,
  abortError,
  glossaryForPair,
  isAbortError,
  languageByFlores,
  translate,
  type GlossaryEntry,
} from "../../pipeline/index";
import type { SpeechService } from "../speech/speech";
import { SPEECH_MODELS, floresFromWhisper } from "../speech/speech-logic";
import { cueClock, shapeCues, toSrt } from "../subtitles/subtitles-logic";
import type { NeuralTts } from "../voices/neural-tts";
import { DubTtsUnavailableError, dubMedia, type DubGroup } from "./dub-media";
import { mixDub, offlineContextFactory, type AudioBufferLike, type DubMix, type OfflineContextFactory } from "./mix";
import { dubFileName } from "./timeline";
import { encodeWav16 } from "./wav";
import { byId } from "../../ui/dom.view";

export const DUB_UNAVAILABLE =
  "Dubbing needs audio decoding, WebAssembly, local storage and offline audio rendering — this webview does not provide all four.";
export const UNDECODABLE_DUB =
  "couldn't read audio from this file — the container or codec isn't decodable here (try an mp4/webm/wav with a standard audio track)";

export interface DubTabContext extends EngineTabArgs {
  readonly speech: Pick<SpeechService, "canTranscribeFiles" | "preferredKey" | "speechModelState" | "installSpeechModel" | "transcribeFile">;
  /** The voice service, created once per window; fails with `DubTtsUnavailableError`. */
  loadTts(): Promise<NeuralTts>;
  /** The web view's audio decoder. */
  decodeAudio(bytes: ArrayBuffer): Promise<AudioBufferLike>;
  /** The offline renderer; the web view's own (none where it has none) when not given. */
  readonly offlineContext?: OfflineContextFactory;
}

/** The web view's decoder, at a fixed rate the offline mix then renders at. */
export async function decodeMediaAudio(bytes: ArrayBuffer): Promise<AudioBufferLike> {
  return new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes.slice(0));
}

const englishName = (code: string) => {
  try {
    return languageByFlores(code).nameEn;
  } catch {
    return code;
  }
};

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The note under a dubbed line: its warning, else what fitting did to it. */
export function lineNote(group: Pick<DubGroup, "fit" | "warning">): string {
  if (group.warning) return group.warning;
  const fit = group.fit;
  if (fit.kind === "compress" || fit.kind === "compress-capped") return `sped up ${Math.round((1 / fit.ratio - 1) * 100)}% to fit`;
  if (fit.kind === "pad") return `${Math.round(fit.padMs)} ms of silence added`;
  return "";
}

export function mountDubView(ctx: DubTabContext, doc: Document = document): TabHandle {
  const view = byId<HTMLElement>(doc, "view-dub");
  const makeContext = ctx.offlineContext ?? offlineContextFactory();
  if (!ctx.speech.canTranscribeFiles() || !makeContext) {
    const notice = doc.createElement("p");
    notice.className = "subs-unavailable";
    notice.textContent = DUB_UNAVAILABLE;
    view.replaceChildren(notice);
    return { dispose: () => undefined };
  }
  const pick = byId<HTMLButtonElement>(doc, "dub-pick");
  const input = byId<HTMLInputElement>(doc, "dub-file");
  const fileName = byId<HTMLElement>(doc, "dub-filename");
  const target = byId<HTMLSelectElement>(doc, "dub-to");
  const runButton = byId<HTMLButtonElement>(doc, "dub-run");
  const cancelButton = byId<HTMLButtonElement>(doc, "dub-cancel");
  const notice = byId<HTMLElement>(doc, "dub-notice");
  const progressBlock = byId<HTMLElement>(doc, "dub-progress");
  const bar = byId<HTMLProgressElement>(doc, "dub-bar");
  const label = byId<HTMLElement>(doc, "dub-label");
  const error = byId<HTMLElement>(doc, "dub-error");
  const empty = byId<HTMLElement>(doc, "dub-empty");
  const list = byId<HTMLElement>(doc, "dub-groups");
  const exportBar = byId<HTMLElement>(doc, "dub-export");
  const count = byId<HTMLElement>(doc, "dub-count");
  const player = byId<HTMLAudioElement>(doc, "dub-audio");
  const saveWav = byId<HTMLButtonElement>(doc, "dub-save-wav");
  const saveSrt = byId<HTMLButtonElement>(doc, "dub-save-srt");
  player.controls = true;

  fillLanguageOptions(target, false);
  target.value = LANGUAGES.find((l) => l.flores.startsWith("spa"))?.flores ?? LANGUAGES[0].flores;

  let file: File | undefined;
  let detected: string | undefined;
  let controller: AbortController | undefined;
  let mix: DubMix | undefined;
  // The saved files are named by the run that made them, whatever was picked since.
  let dubbed: { name: string; target: string } | undefined;
  let lines: DubGroup[] = [];
  let previewUrl: string | undefined;
  let noticeCheck = 0;
  let ttsService: Promise<NeuralTts> | undefined;

  const tts = () => {
    ttsService ??= ctx.loadTts().catch((failure: unknown) => {
      ttsService = undefined;
      throw failure;
    });
    return ttsService;
  };
  const voicesFor = async (code: string) => (await tts()).voicesFor(code);

  const showError = (text: string) => {
    error.textContent = text;
    error.hidden = text === "";
  };
  const setProgress = (pct: number, text: string) => {
    bar.value = Math.max(0, Math.min(100, pct));
    label.textContent = text;
    progressBlock.hidden = text === "";
  };
  const drawLines = (groups: readonly DubGroup[]) => {
    const rows = groups.map((group) => {
      const row = doc.createElement("li");
      row.className = "subs-cue dub-line";
      const time = doc.createElement("span");
      time.className = "subs-cue-time";
      time.textContent = `${cueClock(group.startMs)} → ${cueClock(group.endMs)}`;
      const translated = doc.createElement("strong");
      translated.textContent = group.translation;
      const source = doc.createElement("span");
      source.className = "subs-cue-text";
      source.textContent = group.text;
      row.append(time, translated, source);
      const note = lineNote(group);
      if (note) {
        const noteLine = doc.createElement("span");
        noteLine.className = "hint dub-note";
        noteLine.textContent = note;
        row.append(noteLine);
      }
      return row;
    });
    list.replaceChildren(...rows);
    empty.hidden = rows.length > 0;
  };

  const voiceMissing = (code: string) => `No on-device neural voice ships for ${englishName(code)} yet`;

  const refreshNotice = async () => {
    const check = ++noticeCheck;
    if (!file) {
      notice.textContent = "";
      return;
    }
    const code = target.value;
    const parts: string[] = [];
    const key = ctx.speech.preferredKey();
    const modelState = await ctx.speech.speechModelState(key).catch(() => "absent" as const);
    if (modelState !== "installed") parts.push(`the speech model (~${SPEECH_MODELS[key].approxMB} MB)`);
    let text: string;
    let voiceless = false;
    try {
      const voice = (await voicesFor(code))[0];
      if (!voice) voiceless = true;
      else if ((await (await tts()).state(voice.id).catch(() => "installed")) !== "installed") parts.push(`the ${voice.sizeMB} MB voice`);
    } catch {
      // The voice state cannot be read: the notice names only the speech model.
    }
    if (voiceless) text = `${voiceMissing(code)} — pick another language.`;
    else text = parts.length ? `One-time download: ${parts.join(" and ")}. After that this runs entirely offline.` : "";
    if (check !== noticeCheck) return;
    notice.textContent = text;
    runButton.disabled = voiceless || !file || !!controller;
  };

  const chooseFile = (chosen: File | undefined) => {
    if (!chosen || controller) return;
    file = chosen;
    detected = undefined;
    fileName.textContent = chosen.name;
    runButton.disabled = false;
    showError("");
    void refreshNotice();
  };

  async function runDub(): Promise<void> {
    if (!file || controller) return;
    const media = file;
    const run = new AbortController();
    const { signal } = run;
    controller = run;
    runButton.disabled = true;
    cancelButton.hidden = false;
    showError("");
    lines = [];
    mix = undefined;
    dubbed = undefined;
    drawLines([]);
    exportBar.hidden = true;
    player.hidden = true;
    const code = target.value;
    try {
      const key = ctx.speech.preferredKey();
      const modelState = await ctx.speech.speechModelState(key).catch(() => "absent" as const);
      if (modelState !== "installed") {
        // The model is shared with the other speech features, so a cancelled run leaves its
        // download to finish for the next one, but stops waiting for it at once.
        await abandonedOnAbort(
          ctx.speech.installSpeechModel(key, (text, fraction) => {
            if (signal.aborted) return;
            if (text) setProgress(fraction * 15, text);
          }),
          signal,
        );
      }

      let service: NeuralTts;
      try {
        service = await tts();
      } catch (failure) {
        if (failure instanceof DubTtsUnavailableError) throw new Error(`The neural voice engine could not start: ${failure.message}`);
        throw failure;
      }
      const voice = service.voicesFor(code)[0];
      if (!voice) throw new Error(`${voiceMissing(code)} — dubbing needs one.`);
      if ((await service.state(voice.id)) !== "installed") {
        setProgress(15, `Downloading the ${voice.sizeMB} MB voice…`);
        await service.install(voice.id, (pct) => setProgress(15 + pct * 0.1, `Downloading the voice… ${pct}%`), signal);
      }

      setProgress(25, "Reading the audio…");
      let decoded: AudioBufferLike | undefined;
      try {
        decoded = await ctx.decodeAudio(await media.arrayBuffer());
      } catch {
        throw new Error(UNDECODABLE_DUB);
      }

      // The translation source is the language this run heard; the last run's is a fallback.
      const glossaries = new Map<string, Promise<GlossaryEntry[]>>();
      const glossary = (source: string) => {
        const pair = `${source}>${code}`;
        let entries = glossaries.get(pair);
        if (!entries) {
          entries = glossaryForPair(source, code).catch(() => []);
          glossaries.set(pair, entries);
        }
        return entries;
      };
      const result = await dubMedia(media, {
        transcribe: (m, options) =>
          ctx.speech.transcribeFile(m, {
            language: options.language,
            signal: options.signal,
            model: key,
            onProgress: (report) => {
              if (report.phase === "transcribe") options.onProgress?.(report);
            },
          }),
        segmentsToCues: (segments) => shapeCues(segments),
        translate: async (text, runSignal, heard) => {
          const source = floresFromWhisper(heard) ?? detected ?? "auto";
          const outcome = await translate(text, {
            source,
            target: code,
            engine: ctx.engine,
            tier: ctx.tier(),
            signal: runSignal,
            tm: getTmStore(),
            glossary: await glossary(source),
          });
          return { text: outcome.text, warnings: outcome.warnings };
        },
        tts: service,
        voiceId: voice.id,
      }, {
        signal,
        concurrency: 1,
        mediaDurationMs: Math.round(decoded.duration * 1000),
        progress: {
          onTranscribe: (pct) => setProgress(25 + pct * 0.2, `Transcribing… ${pct}%`),
          onGroups: (groups) => setProgress(45, plural(groups.length, "line to dub", "lines to dub")),
          onGroupDone: (group) => {
            lines[group.index] = group;
            drawLines(lines.filter(Boolean));
            setProgress(45, "");
          },
        },
      });

      detected = floresFromWhisper(result.language) ?? detected;
      lines = result.groups;
      drawLines(lines);
      setProgress(92, "Mixing…");
      mix = await mixDub(decoded, lines, makeContext);
      decoded = undefined;
      const wav = encodeWav16(mix.channels, mix.sampleRate);
      if (previewUrl) URL.revokeObjectURL(previewUrl);
      previewUrl = URL.createObjectURL(new Blob([wav as BlobPart], { type: "audio/wav" }));
      player.src = previewUrl;
      player.hidden = false;
      count.textContent = `${plural(lines.length, "line", "lines")} · ${Math.round(mix.totalMs / 1000)}s`;
      dubbed = { name: media.name, target: code };
      exportBar.hidden = false;
      setProgress(100, "Done");
      if (result.warnings.length) showError(result.warnings.join(" · "));
    } catch (failure) {
      setProgress(0, "");
      if (!(signal.aborted || isAbortError(failure))) showError(errorMessage(failure) || "the dub failed");
    } finally {
      controller = undefined;
      cancelButton.hidden = true;
      runButton.disabled = !file;
      void refreshNotice();
    }
  }

  const save = (blob: Blob, extension: string) => {
    if (dubbed) downloadBlob(doc, blob, dubFileName(dubbed.name, dubbed.target, extension));
  };

  const listening = new AbortController();
  const { signal } = listening;
  pick.addEventListener("click", () => input.click(), { signal });
  input.addEventListener("change", () => chooseFile(input.files?.[0]), { signal });
  target.addEventListener("change", () => void refreshNotice(), { signal });
  runButton.addEventListener("click", () => void runDub(), { signal });
  cancelButton.addEventListener("click", () => controller?.abort(), { signal });
  saveWav.addEventListener("click", () => {
    if (!mix) return;
    try {
      save(new Blob([encodeWav16(mix.channels, mix.sampleRate) as BlobPart], { type: "audio/wav" }), "wav");
    } catch (failure) {
      showError(errorMessage(failure));
    }
  }, { signal });
  saveSrt.addEventListener("click", () => {
    if (!lines.length) return;
    const srt = toSrt(lines.map((l) => ({ text: l.translation, startMs: l.startMs, endMs: l.endMs })));
    save(new Blob([srt], { type: "text/plain;charset=utf-8" }), "srt");
  }, { signal });

  return {
    accept: (dropped) => chooseFile(dropped),
    dispose: () => listening.abort(),
  };
}

/** Settles as `work` does, or rejects with the abort error as soon as `signal` fires. */
function abandonedOnAbort<T>(work: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(abortError());
  return new Promise<T>((resolve, reject) => {
    const stop = () => reject(abortError());
    signal.addEventListener("abort", stop, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener("abort", stop));
  });
}
