import { describe, expect, it } from "vitest";

import { createSystemSpeech, pickVoice, type SpeechHost, type SystemVoice } from "./system-speech";

const voice = (lang: string, name: string, localService = false, isDefault = false): SystemVoice => ({
  lang,
  name,
  localService,
  default: isDefault,
});

describe("pickVoice", () => {
  it.each<[string, string, SystemVoice[], string | undefined]>([
    ["exact tag and local beat primary and default", "en-GB", [voice("en-US", "us", false, true), voice("en_GB", "gb", true)], "gb"],
    ["same primary language", "pt-BR", [voice("fr-FR", "fr", true), voice("pt-PT", "pt")], "pt"],
    ["local beats default on the same tag", "de-DE", [voice("de-DE", "a", false, true), voice("de-DE", "b", true)], "b"],
    ["tie keeps the earlier voice", "es", [voice("es-ES", "first"), voice("es-MX", "second")], "first"],
    ["case and underscore ignored", "ZH-hant", [voice("zh_HANT", "hant")], "hant"],
    ["no voice of the language", "ja", [voice("en-US", "us", true, true)], undefined],
    ["empty list", "en", [], undefined],
  ])("%s", (_, tag, voices, name) => {
    expect(pickVoice(tag, voices)?.name).toBe(name);
  });
});

class FakeSynth {
  voices: SystemVoice[] = [];
  spoken: { text: string; voice: unknown; lang: string; utterance: FakeUtterance }[] = [];
  cancels = 0;
  getVoicesCalls = 0;
  listeners: (() => void)[] = [];
  getVoices() {
    this.getVoicesCalls += 1;
    return this.voices;
  }
  speak(utterance: FakeUtterance) {
    this.spoken.push({ text: utterance.text, voice: utterance.voice, lang: utterance.lang, utterance });
  }
  cancel() {
    this.cancels += 1;
  }
  addEventListener(_: string, listener: () => void) {
    this.listeners.push(listener);
  }
  removeEventListener(_: string, listener: () => void) {
    this.listeners = this.listeners.filter((l) => l !== listener);
  }
}

class FakeUtterance {
  voice: unknown = null;
  lang = "";
  onstart: (() => void) | null = null;
  onend: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly text: string) {}
}

function host(synth: FakeSynth | undefined) {
  const timers: (() => void)[] = [];
  const value: SpeechHost = {
    speechSynthesis: synth,
    SpeechSynthesisUtterance: synth ? FakeUtterance : undefined,
    setTimeout: (work) => timers.push(work),
  };
  return { value, timers };
}

describe("system speech", () => {
  it("takes a filled voice list at once and fetches it only once per window", async () => {
    const synth = new FakeSynth();
    synth.voices = [voice("es-ES", "es")];
    const speech = createSystemSpeech(host(synth).value);
    expect(await speech.hasVoiceFor("es")).toBe(true);
    expect(await speech.hasVoiceFor("fr")).toBe(false);
    expect(synth.getVoicesCalls).toBe(1);
  });

  it("waits for a late list on voiceschanged, or gives up after the timer", async () => {
    const late = new FakeSynth();
    const lateHost = host(late);
    const list = createSystemSpeech(lateHost.value).systemVoices();
    late.voices = [voice("it-IT", "it")];
    late.listeners.forEach((l) => l());
    expect((await list).map((v) => v.name)).toEqual(["it"]);
    expect(late.listeners).toEqual([]);

    const silent = new FakeSynth();
    const silentHost = host(silent);
    const none = createSystemSpeech(silentHost.value).systemVoices();
    expect(silentHost.timers).toHaveLength(1);
    silentHost.timers[0]();
    expect(await none).toEqual([]);
  });

  it("speaks with the picked voice after cancelling, and reports start and end", async () => {
    const synth = new FakeSynth();
    synth.voices = [voice("fr-CA", "ca"), voice("fr-FR", "fr", true)];
    const speech = createSystemSpeech(host(synth).value);
    const states: boolean[] = [];
    await speech.speak("Bonjour", "fr-FR", (s) => states.push(s));
    expect(synth.cancels).toBe(1);
    expect(synth.spoken).toHaveLength(1);
    const [said] = synth.spoken;
    expect(said).toMatchObject({ text: "Bonjour", lang: "fr-FR" });
    expect((said.voice as SystemVoice).name).toBe("fr");
    said.utterance.onstart?.();
    said.utterance.onerror?.();
    expect(states).toEqual([true, false]);
    speech.stopSpeaking();
    expect(synth.cancels).toBe(2);
  });

  it("says nothing for a blank text, without a voice, or without speech synthesis", async () => {
    const synth = new FakeSynth();
    synth.voices = [voice("en-US", "us")];
    const speech = createSystemSpeech(host(synth).value);
    await speech.speak("   ", "en", () => undefined);
    await speech.speak("Hallo", "de", () => undefined);
    expect(synth.spoken).toEqual([]);
    expect(synth.cancels).toBe(0);

    const mute = createSystemSpeech(host(undefined).value);
    expect(mute.canSpeak()).toBe(false);
    expect(await mute.systemVoices()).toEqual([]);
    await mute.speak("Hello", "en", () => undefined);
    expect(speech.canSpeak()).toBe(true);
  });
});
