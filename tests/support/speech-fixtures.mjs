// Media fixtures for the speech tests, made on the spot with espeak-ng, sox and ffmpeg: real
// speech in the containers and codecs users drop (WAV, AAC in M4A, Opus in WebM video).

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const run = (command, args) => execFileSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });

/**
 * Makes the fixtures in a new folder: `wav` (stereo 44.1 kHz, `seconds` long, speech first),
 * `m4a` (the same as AAC), `webm` (the same under a small VP8 video), `short` (3 s of speech
 * for the microphone), `broken` (bytes no decoder reads).
 */
export function makeSpeechFixtures({ seconds = 40, text = "Hello, this is a short test of speech recognition." } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "parlowen-speech-"));
  const spoken = join(dir, "spoken.wav");
  run("espeak-ng", ["-w", spoken, text]);
  const wav = join(dir, "talk.wav");
  run("sox", [spoken, "-r", "44100", "-c", "2", wav, "pad", "0", String(seconds), "trim", "0", String(seconds)]);
  const short = join(dir, "voice.wav");
  run("sox", [spoken, "-r", "48000", "-c", "1", short, "pad", "0.5", "3", "trim", "0", "3"]);
  const m4a = join(dir, "talk.m4a");
  run("ffmpeg", ["-loglevel", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "64k", m4a]);
  const webm = join(dir, "talk.webm");
  run("ffmpeg", [
    "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `color=c=black:s=64x64:r=5:d=${seconds}`,
    "-i", wav,
    "-c:v", "libvpx", "-b:v", "50k", "-c:a", "libopus", "-shortest", webm,
  ]);
  const broken = join(dir, "broken.mp4");
  writeFileSync(broken, Buffer.from("this is not a media file at all, only some text bytes\n".repeat(20)));
  return { dir, seconds, wav, m4a, webm, short, broken, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
