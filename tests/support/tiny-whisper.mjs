// A tiny Whisper model with the real repository layout and tensor names. Its decoder ignores
// the audio and speaks a script by position: after the start token the language token, then
// the task, a start timestamp, the text, an end timestamp and the end token. So one decoder
// step from the start token detects `language`, and every 30 s chunk reads as `text`.

import { onnxModel } from "./onnx-writer.mjs";

export const WHISPER_LANGUAGES = [
  "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id", "hi", "fi",
  "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg", "lt", "la", "mi", "ml",
  "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br", "eu", "is", "hy", "ne", "mn", "bs",
  "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so", "af", "oc", "ka", "be", "tg", "sd", "gu", "am",
  "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt", "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln",
  "ha", "ba", "jw", "su",
];

const D_MODEL = 4;
const TIMESTAMPS = 1501; // <|0.00|> … <|30.00|>

// GPT-2's byte-to-character table: printable bytes stand for themselves, the rest move to 256+.
function byteChars() {
  const printable = [];
  for (let b = 33; b <= 126; b++) printable.push(b);
  for (let b = 161; b <= 172; b++) printable.push(b);
  for (let b = 174; b <= 255; b++) printable.push(b);
  const chars = new Array(256);
  let extra = 0;
  for (let b = 0; b < 256; b++) {
    chars[b] = printable.includes(b) ? String.fromCodePoint(b) : String.fromCodePoint(256 + extra++);
  }
  return chars;
}

export function whisperVocabulary() {
  const chars = byteChars();
  const vocab = {};
  chars.forEach((c, id) => (vocab[c] = id));
  const specials = [
    "<|endoftext|>",
    "<|startoftranscript|>",
    ...WHISPER_LANGUAGES.map((l) => `<|${l}|>`),
    "<|translate|>",
    "<|transcribe|>",
    "<|startoflm|>",
    "<|startofprev|>",
    "<|nocaptions|>",
    "<|notimestamps|>",
  ];
  const ids = {};
  let next = 256;
  for (const s of specials) ids[s] = next++;
  const timestampBegin = next;
  const size = timestampBegin + TIMESTAMPS;
  const textIds = (text) => [...new TextEncoder().encode(text)].map((b) => b);
  return { chars, vocab, ids, specials, timestampBegin, size, textIds };
}

function tokenizerJson(v) {
  const added = [
    ...v.specials.map((content) => ({ id: v.ids[content], content, special: true })),
    ...Array.from({ length: TIMESTAMPS }, (_, i) => ({
      id: v.timestampBegin + i,
      content: `<|${(i * 0.02).toFixed(2)}|>`,
      special: false,
    })),
  ].map((t) => ({ ...t, single_word: false, lstrip: false, rstrip: false, normalized: false }));
  return {
    version: "1.0",
    truncation: null,
    padding: null,
    added_tokens: added,
    normalizer: null,
    pre_tokenizer: { type: "ByteLevel", add_prefix_space: false, trim_offsets: true, use_regex: true },
    post_processor: { type: "ByteLevel", add_prefix_space: true, trim_offsets: false, use_regex: true },
    decoder: { type: "ByteLevel", add_prefix_space: true, trim_offsets: true, use_regex: true },
    model: {
      type: "BPE",
      dropout: null,
      unk_token: null,
      continuing_subword_prefix: "",
      end_of_word_suffix: "",
      fuse_unk: false,
      byte_fallback: false,
      vocab: v.vocab,
      merges: [],
    },
  };
}

function encoderModel() {
  return onnxModel({
    name: "encoder",
    inputs: [{ name: "input_features", type: "float", shape: ["batch_size", 80, 3000] }],
    outputs: [{ name: "last_hidden_state", type: "float", shape: ["batch_size", 1500, D_MODEL] }],
    initializers: [
      { name: "starts", type: "int64", dims: [2], values: [0, 0] },
      { name: "ends", type: "int64", dims: [2], values: [D_MODEL, 1500] },
      { name: "axes", type: "int64", dims: [2], values: [1, 2] },
    ],
    nodes: [
      { op: "Slice", inputs: ["input_features", "starts", "ends", "axes"], outputs: ["sliced"] },
      { op: "Transpose", inputs: ["sliced"], outputs: ["last_hidden_state"], attributes: { perm: [0, 2, 1] } },
    ],
  });
}

function decoderModel(script, vocabSize) {
  const kv = (prefix, part, length) => ({ name: `${prefix}.0.${part}`, type: "float", shape: ["batch_size", 1, length, D_MODEL] });
  return onnxModel({
    name: "decoder",
    inputs: [
      { name: "input_ids", type: "int64", shape: ["batch_size", "decoder_sequence_length"] },
      { name: "encoder_hidden_states", type: "float", shape: ["batch_size", "encoder_sequence_length", D_MODEL] },
      kv("past_key_values", "decoder.key", "past_decoder_sequence_length"),
      kv("past_key_values", "decoder.value", "past_decoder_sequence_length"),
      kv("past_key_values", "encoder.key", "encoder_sequence_length_out"),
      kv("past_key_values", "encoder.value", "encoder_sequence_length_out"),
      { name: "use_cache_branch", type: "bool", shape: [1] },
    ],
    outputs: [
      { name: "logits", type: "float", shape: ["batch_size", "decoder_sequence_length", vocabSize] },
      kv("present", "decoder.key", "present_length"),
      kv("present", "decoder.value", "present_length"),
      kv("present", "encoder.key", "encoder_sequence_length_out"),
      kv("present", "encoder.value", "encoder_sequence_length_out"),
    ],
    initializers: [
      { name: "script", type: "int64", dims: [script.length], values: script },
      { name: "last", type: "int64", dims: [], values: [script.length - 1] },
      { name: "one", type: "int64", dims: [], values: [1] },
      { name: "i1", type: "int64", dims: [], values: [1] },
      { name: "i2", type: "int64", dims: [], values: [2] },
      { name: "depth", type: "int64", dims: [], values: [vocabSize] },
      { name: "onoff", type: "float", dims: [2], values: [0, 20] },
      { name: "zero", type: "float", dims: [], values: [0] },
      { name: "ax0", type: "int64", dims: [1], values: [0] },
      { name: "ax1", type: "int64", dims: [1], values: [1] },
      { name: "ax2", type: "int64", dims: [1], values: [2] },
      { name: "width", type: "int64", dims: [4], values: [1, 1, 1, D_MODEL] },
    ],
    nodes: [
      { op: "Shape", inputs: ["input_ids"], outputs: ["ids_shape"] },
      { op: "Gather", inputs: ["ids_shape", "i1"], outputs: ["s"] },
      { op: "Shape", inputs: ["past_key_values.0.decoder.key"], outputs: ["past_shape"] },
      { op: "Gather", inputs: ["past_shape", "i2"], outputs: ["p"] },
      { op: "Add", inputs: ["p", "s"], outputs: ["end"] },
      { op: "Range", inputs: ["p", "end", "one"], outputs: ["positions"] },
      { op: "Min", inputs: ["positions", "last"], outputs: ["clipped"] },
      { op: "Gather", inputs: ["script", "clipped"], outputs: ["tokens"] },
      { op: "OneHot", inputs: ["tokens", "depth", "onoff"], outputs: ["hot"], attributes: { axis: -1 } },
      { op: "Unsqueeze", inputs: ["hot", "ax0"], outputs: ["hot3"] },
      { op: "Cast", inputs: ["input_ids"], outputs: ["ids_f"], attributes: { to: 1 } },
      { op: "Mul", inputs: ["ids_f", "zero"], outputs: ["zeros2"] },
      { op: "Unsqueeze", inputs: ["zeros2", "ax2"], outputs: ["zeros3"] },
      { op: "Add", inputs: ["zeros3", "hot3"], outputs: ["logits"] },
      { op: "Unsqueeze", inputs: ["zeros3", "ax1"], outputs: ["zeros4"] },
      { op: "Expand", inputs: ["zeros4", "width"], outputs: ["fresh"] },
      { op: "Concat", inputs: ["past_key_values.0.decoder.key", "fresh"], outputs: ["present.0.decoder.key"], attributes: { axis: 2 } },
      { op: "Concat", inputs: ["past_key_values.0.decoder.value", "fresh"], outputs: ["present.0.decoder.value"], attributes: { axis: 2 } },
      { op: "Unsqueeze", inputs: ["encoder_hidden_states", "ax1"], outputs: ["present.0.encoder.key"] },
      { op: "Unsqueeze", inputs: ["encoder_hidden_states", "ax1"], outputs: ["present.0.encoder.value"] },
    ],
  });
}

/**
 * The repository's files, path → bytes. `language` is the Whisper code the model detects;
 * `text` what it reads in every chunk, ending at `endSeconds` into the chunk.
 */
export function tinyWhisperFiles({ language = "en", text = " Hello from the test model.", endSeconds = 2 } = {}) {
  const v = whisperVocabulary();
  const lang = v.ids[`<|${language}|>`];
  if (lang === undefined) throw new Error(`not a Whisper language: ${language}`);
  const end = v.timestampBegin + Math.round(endSeconds / 0.02);
  const script = [lang, v.ids["<|transcribe|>"], v.timestampBegin, ...v.textIds(text), end, v.ids["<|endoftext|>"]];
  const langToId = Object.fromEntries(WHISPER_LANGUAGES.map((l) => [`<|${l}|>`, v.ids[`<|${l}|>`]]));
  const json = (value) => new TextEncoder().encode(JSON.stringify(value, null, 1));
  const config = {
    model_type: "whisper",
    architectures: ["WhisperForConditionalGeneration"],
    vocab_size: v.size,
    num_mel_bins: 80,
    d_model: D_MODEL,
    encoder_layers: 1,
    encoder_attention_heads: 1,
    decoder_layers: 1,
    decoder_attention_heads: 1,
    max_source_positions: 1500,
    max_target_positions: 448,
    is_encoder_decoder: true,
    use_cache: true,
    decoder_start_token_id: v.ids["<|startoftranscript|>"],
    bos_token_id: v.ids["<|endoftext|>"],
    eos_token_id: v.ids["<|endoftext|>"],
    pad_token_id: v.ids["<|endoftext|>"],
  };
  const generation = {
    decoder_start_token_id: config.decoder_start_token_id,
    bos_token_id: config.bos_token_id,
    eos_token_id: config.eos_token_id,
    pad_token_id: config.pad_token_id,
    is_multilingual: true,
    lang_to_id: langToId,
    task_to_id: { translate: v.ids["<|translate|>"], transcribe: v.ids["<|transcribe|>"] },
    no_timestamps_token_id: v.ids["<|notimestamps|>"],
    max_initial_timestamp_index: 50,
    max_length: 448,
    suppress_tokens: [],
  };
  const preprocessor = {
    feature_extractor_type: "WhisperFeatureExtractor",
    feature_size: 80,
    sampling_rate: 16000,
    hop_length: 160,
    chunk_length: 30,
    n_fft: 400,
    n_samples: 480000,
    nb_max_frames: 3000,
    padding_side: "right",
    padding_value: 0.0,
    return_attention_mask: false,
    processor_class: "WhisperProcessor",
  };
  const tokenizerConfig = {
    tokenizer_class: "WhisperTokenizer",
    bos_token: "<|endoftext|>",
    eos_token: "<|endoftext|>",
    unk_token: "<|endoftext|>",
    pad_token: "<|endoftext|>",
    model_max_length: 1024,
    clean_up_tokenization_spaces: true,
  };
  const encoder = encoderModel();
  const decoder = decoderModel(script, v.size);
  return {
    "config.json": json(config),
    "generation_config.json": json(generation),
    "preprocessor_config.json": json(preprocessor),
    "tokenizer.json": json(tokenizerJson(v)),
    "tokenizer_config.json": json(tokenizerConfig),
    "onnx/encoder_model.onnx": encoder,
    "onnx/decoder_model_merged.onnx": decoder,
    "onnx/encoder_model_quantized.onnx": encoder,
    "onnx/decoder_model_merged_quantized.onnx": decoder,
  };
}
