// A tiny Supertonic pack with the real file layout, tensor names and configuration keys.
// Its models ignore what they cannot use and answer from simple formulas: a duration of
// `SECONDS_PER_ID` per character id, a text embedding equal to the mask, a denoiser that
// answers (step + 1) / total under the latent mask, and a vocoder that spreads every latent
// frame over one chunk of samples at the latent's mean times `LEVEL`. So a chunk of n ids
// speaks about n × SECONDS_PER_ID / speed seconds of a steady level.

import { onnxModel } from "./onnx-writer.mjs";

export const SUPERTONIC_REPO = "rendel407/parlowen-supertonic-3-q8ve";
export const SAMPLE_RATE = 16000;
export const BASE_CHUNK = 160;
export const COMPRESS = 2;
export const LATENT_DIM = 4;
export const SECONDS_PER_ID = 0.05;
export const LEVEL = 0.5;

const f = (name, shape) => ({ name, type: "float", shape });
const scalar = (name, value) => ({ name, type: "float", dims: [], values: [value] });
const ints = (name, values) => ({ name, type: "int64", dims: [values.length], values });

// "Uses" an input at zero weight, so every input the real model takes is part of the graph.
const zeroOf = (input, out, cast = false) => {
  const nodes = [];
  let from = input;
  if (cast) {
    nodes.push({ op: "Cast", inputs: [input], outputs: [`${out}_f`], attributes: { to: 1 } });
    from = `${out}_f`;
  }
  nodes.push({ op: "ReduceSum", inputs: [from], outputs: [`${out}_sum`], attributes: { keepdims: 0 } });
  nodes.push({ op: "Mul", inputs: [`${out}_sum`, "zero"], outputs: [out] });
  return nodes;
};

function durationPredictor() {
  return onnxModel({
    inputs: [{ name: "text_ids", type: "int64", shape: [1, "n"] }, f("style_dp", [1, "s", "d"]), f("text_mask", [1, 1, "n"])],
    outputs: [f("duration", [1])],
    initializers: [scalar("zero", 0), scalar("per_id", SECONDS_PER_ID), ints("one", [1])],
    nodes: [
      ...zeroOf("text_ids", "z_ids", true),
      ...zeroOf("style_dp", "z_style"),
      { op: "ReduceSum", inputs: ["text_mask"], outputs: ["count"], attributes: { keepdims: 0 } },
      { op: "Mul", inputs: ["count", "per_id"], outputs: ["seconds"] },
      { op: "Add", inputs: ["seconds", "z_ids"], outputs: ["s1"] },
      { op: "Add", inputs: ["s1", "z_style"], outputs: ["s2"] },
      { op: "Reshape", inputs: ["s2", "one"], outputs: ["duration"] },
    ],
  });
}

function textEncoder() {
  return onnxModel({
    inputs: [{ name: "text_ids", type: "int64", shape: [1, "n"] }, f("style_ttl", [1, "s", "d"]), f("text_mask", [1, 1, "n"])],
    outputs: [f("text_emb", [1, 1, "n"])],
    initializers: [scalar("zero", 0)],
    nodes: [
      ...zeroOf("text_ids", "z_ids", true),
      ...zeroOf("style_ttl", "z_style"),
      { op: "Add", inputs: ["text_mask", "z_ids"], outputs: ["e1"] },
      { op: "Add", inputs: ["e1", "z_style"], outputs: ["text_emb"] },
    ],
  });
}

function vectorEstimator() {
  return onnxModel({
    inputs: [
      f("noisy_latent", [1, "c", "l"]),
      f("text_emb", [1, 1, "n"]),
      f("style_ttl", [1, "s", "d"]),
      f("latent_mask", [1, 1, "l"]),
      f("text_mask", [1, 1, "n"]),
      f("current_step", [1]),
      f("total_step", [1]),
    ],
    outputs: [f("denoised_latent", [1, "c", "l"])],
    initializers: [scalar("zero", 0), scalar("one", 1)],
    nodes: [
      ...zeroOf("text_emb", "z_emb"),
      ...zeroOf("style_ttl", "z_style"),
      ...zeroOf("text_mask", "z_mask"),
      { op: "Mul", inputs: ["noisy_latent", "zero"], outputs: ["silent"] },
      { op: "Add", inputs: ["current_step", "one"], outputs: ["step1"] },
      { op: "Div", inputs: ["step1", "total_step"], outputs: ["level"] },
      { op: "Mul", inputs: ["latent_mask", "level"], outputs: ["masked"] },
      { op: "Add", inputs: ["silent", "masked"], outputs: ["d1"] },
      { op: "Add", inputs: ["d1", "z_emb"], outputs: ["d2"] },
      { op: "Add", inputs: ["d2", "z_style"], outputs: ["d3"] },
      { op: "Add", inputs: ["d3", "z_mask"], outputs: ["denoised_latent"] },
    ],
  });
}

function vocoder() {
  const chunk = BASE_CHUNK * COMPRESS;
  return onnxModel({
    inputs: [f("latent", [1, "c", "l"])],
    outputs: [f("wav_tts", [1, "t"])],
    initializers: [scalar("level", LEVEL), ints("spread", [1, 1, chunk]), ints("flat", [1, -1])],
    nodes: [
      { op: "ReduceMean", inputs: ["latent"], outputs: ["mean"], attributes: { axes: [1], keepdims: 1 } },
      { op: "Transpose", inputs: ["mean"], outputs: ["frames"], attributes: { perm: [0, 2, 1] } },
      { op: "Expand", inputs: ["frames", "spread"], outputs: ["wide"] },
      { op: "Reshape", inputs: ["wide", "flat"], outputs: ["flatwav"] },
      { op: "Mul", inputs: ["flatwav", "level"], outputs: ["wav_tts"] },
    ],
    opset: 17,
  });
}

/** The pack's files by path, as the hub serves them. */
export function tinySupertonicFiles() {
  const indexer = Array.from({ length: 0x3100 }, (_, code) => code % 200);
  const style = (dims) => ({ data: [Array.from({ length: dims[1] }, () => Array(dims[2]).fill(0.1))], dims });
  return {
    "onnx/tts.json": JSON.stringify({
      ae: { sample_rate: SAMPLE_RATE, base_chunk_size: BASE_CHUNK },
      ttl: { chunk_compress_factor: COMPRESS, latent_dim: LATENT_DIM },
    }),
    "onnx/unicode_indexer.json": JSON.stringify(indexer),
    "onnx/duration_predictor.onnx": durationPredictor(),
    "onnx/text_encoder.onnx": textEncoder(),
    "onnx/vector_estimator.onnx": vectorEstimator(),
    "onnx/vocoder.onnx": vocoder(),
    "voice_styles/F1.json": JSON.stringify({ style_ttl: style([1, 2, 3]), style_dp: style([1, 2, 2]) }),
  };
}
