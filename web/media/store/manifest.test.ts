import { describe, expect, it } from "vitest";
import { manifestState, modelFileName, newManifest, parseManifest, type ModelManifest } from "./manifest";

const TINY = "onnx-community/whisper-tiny";

describe("parseManifest", () => {
  const good = { version: 1, modelId: TINY, files: { "onnx_encoder_model.onnx": 123, "config.json": 0 }, complete: true };
  it.each([
    ["a valid manifest", JSON.stringify(good), TINY, good],
    ["any model when none is asked for", JSON.stringify(good), undefined, good],
    ["complete missing reads as not complete", JSON.stringify({ ...good, complete: undefined }), TINY, { ...good, complete: false }],
    ["another version", JSON.stringify({ ...good, version: 2 }), TINY, null],
    ["another model's manifest", JSON.stringify({ ...good, modelId: "onnx-community/whisper-small" }), TINY, null],
    ["a negative size", JSON.stringify({ ...good, files: { a: -1 } }), TINY, null],
    ["a fractional size", JSON.stringify({ ...good, files: { a: 1.5 } }), TINY, null],
    ["a size written as text", JSON.stringify({ ...good, files: { a: "12" } }), TINY, null],
    ["files as a list", JSON.stringify({ ...good, files: [1, 2] }), TINY, null],
    ["broken JSON", '{"version":1,', TINY, null],
    ["JSON null", "null", TINY, null],
    ["no stored text", null, TINY, null],
  ])("%s", (_name, text, modelId, expected) => {
    expect(parseManifest(text, modelId)).toEqual(expected);
  });
});

describe("modelFileName", () => {
  it.each([
    [`https://huggingface.co/${TINY}/resolve/main/onnx/encoder_model.onnx`, "onnx_encoder_model.onnx"],
    [`https://huggingface.co/${TINY}/resolve/0123abc/config.json`, "config.json"],
    [`http://127.0.0.1:8027/${TINY}/resolve/main/onnx/decoder_model_merged_quantized.onnx`, "onnx_decoder_model_merged_quantized.onnx"],
    // Only a leading revision goes; a later "resolve" is part of the path.
    [`https://h/${TINY}/onnx/resolve/main/x.onnx`, "onnx_resolve_main_x.onnx"],
    // Runs of unsafe characters become one underscore; "..", slashes and query marks cannot escape.
    [`https://h/${TINY}/resolve/main/a b%20c?d=1`, "a_b_20c_d_1"],
    ["https://elsewhere.example/other/model.onnx", "https_elsewhere.example_other_model.onnx"],
  ])("%s → %s", (url, expected) => {
    expect(modelFileName(url, TINY)).toBe(expected);
  });
});

describe("manifestState", () => {
  const sizes = (stored: Record<string, number>) => ({ fileSize: async (name: string) => stored[name] ?? 0 });
  const manifest = (complete: boolean, files: Record<string, number> = { a: 10, b: 20 }): ModelManifest => ({
    ...newManifest(TINY),
    files,
    complete,
  });
  it.each([
    ["complete with every size right", manifest(true), { a: 10, b: 20 }, "installed"],
    ["every size right but never loaded", manifest(false), { a: 10, b: 20 }, "partial"],
    ["complete, one file shorter", manifest(true), { a: 10, b: 19 }, "partial"],
    ["complete, one file gone", manifest(true), { a: 10 }, "partial"],
    ["complete, every file gone", manifest(true), {}, "absent"],
    ["an empty file list", manifest(true, {}), {}, "absent"],
    ["no manifest", null, { a: 10 }, "absent"],
  ])("%s → %s", async (_name, m, stored, expected) => {
    expect(await manifestState(m, sizes(stored))).toBe(expected);
  });

  it("counts a file whose size cannot be read as missing", async () => {
    const failing = { fileSize: async (name: string) => (name === "b" ? Promise.reject(new Error("gone")) : 10) };
    expect(await manifestState(manifest(true, { a: 10, b: 10 }), failing)).toBe("partial");
  });
});
