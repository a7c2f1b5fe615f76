// A stand-in for the public model hub on loopback: repositories served under the hub's URL
// layout "/<model id>/resolve/<revision>/<path>", with faults a test can switch on.
//
//   const hub = await startModelHub();          // 127.0.0.1:8027 unless a port is given
//   hub.register("owner/name", { "config.json": bytes, ... });
//   hub.fault({ kind: "html", file: "onnx/encoder_model.onnx" });
//   startHost({ ...hub.env })                  // the page's hub and the policy's content host
//
// As the real hub does, it answers a request for a file that is not JSON or text with a 302 to
// a content host of another origin (here a second server on an ephemeral port), and sends JSON
// and text of 1,000 bytes or more gzip-compressed to a client that accepts it, with the length
// of the compressed body and without exposing Content-Encoding to the page.
//
// Fault kinds, each for the files whose path contains `file` (every file when omitted), served
// where the file's bytes are served:
//   "html"         answers 200 with an HTML page, as a captive portal or a misrouted proxy does
//   "cut-short"    states the whole length, sends half the body and drops the connection
//   "missing"      answers 404 (see `missingFp32`)
//   "slow"         sends the first half of the body, then holds the rest until `release()`
// Tests that bind the fixed port run under `flock /tmp/parlowen-8027.lock`.

import { createServer } from "node:http";
import { gzipSync } from "node:zlib";
import { once, EventEmitter } from "node:events";
import { fileURLToPath } from "node:url";
import { tinyWhisperFiles } from "./tiny-whisper.mjs";

export const HUB_PORT = 8027;
export const SPEECH_MODEL_IDS = ["onnx-community/whisper-tiny", "onnx-community/whisper-small"];

/** Every fp32 ONNX file of a repository (the files without a dtype suffix). */
export const FP32_ONNX = /^onnx\/(?!.*_(quantized|fp16|q4|q4f16|int8|uint8|bnb4)\.onnx$).*\.onnx$/;

const toBytes = (value) => (typeof value === "string" ? new TextEncoder().encode(value) : value);

function contentType(path) {
  if (path.endsWith(".json")) return "application/json; charset=utf-8";
  if (path.endsWith(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// What the hub's own front compresses: JSON and text from 1,000 bytes on.
const COMPRESSED_FROM = 1000;
const isText = (path) => contentType(path) !== "application/octet-stream";

const HTML_PAGE = "<!doctype html><html><head><title>Sign in to the network</title></head><body>Please sign in.</body></html>";

export async function startModelHub({ port = HUB_PORT, host = "127.0.0.1", speechModels = true } = {}) {
  const repos = new Map();
  let faults = [];
  let held = [];
  const events = new EventEmitter();
  const requests = [];
  const contentRequests = [];

  const register = (modelId, files) => {
    const map = new Map(Object.entries(files).map(([path, bytes]) => [path, toBytes(bytes)]));
    repos.set(modelId, map);
  };
  if (speechModels) for (const id of SPEECH_MODEL_IDS) register(id, tinyWhisperFiles());

  const faultFor = (path) =>
    faults.find((f) => (f.file === undefined || path.includes(f.file)) && (!f.test || f.test(path)));

  // The answer for one file's bytes, wherever they are served.
  const sendFile = (req, res, path, body, fault, record) => {
    if (fault?.kind === "html") {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(req.method === "HEAD" ? undefined : HTML_PAGE);
      return;
    }
    const headers = { "Content-Type": contentType(path), ETag: `"${body.length}"`, Vary: "Accept-Encoding" };
    const gzip = isText(path) && body.length >= COMPRESSED_FROM && /\bgzip\b/.test(req.headers["accept-encoding"] ?? "");
    const sent = gzip ? gzipSync(body) : body;
    record.encoding = gzip ? "gzip" : null;
    res.writeHead(200, { ...headers, ...(gzip ? { "Content-Encoding": "gzip" } : {}), "Content-Length": sent.length });
    if (req.method === "HEAD") {
      res.end();
      return;
    }
    const half = Math.floor(sent.length / 2);
    if (fault?.kind === "cut-short") {
      res.write(sent.subarray(0, half), () => res.destroy());
      return;
    }
    if (fault?.kind === "slow") {
      res.write(sent.subarray(0, half));
      const entry = { record, finish: () => res.end(sent.subarray(half)) };
      held.push(entry);
      events.emit("held", record);
      res.on("close", () => (held = held.filter((h) => h !== entry)));
      return;
    }
    res.end(sent);
  };

  const cors = (req, res) => {
    // Every download must reach the hub, so a test sees exactly what the page fetched.
    res.setHeader("Cache-Control", "no-store");
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Access-Control-Allow-Headers", "*");
    res.setHeader("Access-Control-Expose-Headers", "Content-Length, Content-Type, ETag");
    if (req.method !== "OPTIONS") return false;
    res.writeHead(204).end();
    return true;
  };

  const resolve = (req) => {
    const url = new URL(req.url ?? "/", "http://hub");
    const match = /^\/(.+?)\/resolve\/([^/]+)\/(.+)$/.exec(decodeURIComponent(url.pathname));
    const path = match?.[3] ?? "";
    return { url, match, path, body: match ? repos.get(match[1])?.get(path) : undefined };
  };

  // The content host: the bytes of the files the hub redirects to it.
  const content = createServer((req, res) => {
    if (cors(req, res)) return;
    const { match, path, body } = resolve(req);
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    const fault = faultFor(path);
    const record = { method: req.method, modelId: match[1], path, fault: fault?.kind ?? null };
    contentRequests.push(record);
    sendFile(req, res, path, body, fault, record);
  });
  content.listen(0, host);
  await once(content, "listening");
  const contentUrl = `http://${host}:${content.address().port}`;

  const server = createServer((req, res) => {
    if (cors(req, res)) return;
    const { url, match, path, body } = resolve(req);
    const fault = match ? faultFor(path) : undefined;
    const record = { method: req.method, modelId: match?.[1] ?? null, path, fault: fault?.kind ?? null };
    requests.push(record);
    events.emit("request", record);

    if (fault?.kind !== "html" && (!body || fault?.kind === "missing")) {
      res.writeHead(404, { "Content-Type": "application/json", "X-Error-Code": "EntryNotFound" });
      res.end(JSON.stringify({ error: "Entry not found" }));
      return;
    }
    if (!isText(path)) {
      res.writeHead(302, { Location: contentUrl + url.pathname + url.search }).end();
      return;
    }
    sendFile(req, res, path, body, fault, record);
  });

  server.listen(port, host);
  await once(server, "listening");
  const address = server.address();
  const url = `http://${host}:${address.port}`;

  return {
    url,
    /** The content host the hub redirects its large files to. */
    contentUrl,
    /** The host's environment that points the pages at this hub and lets them reach its content host. */
    env: { PARLOWEN_MODEL_HUB: url, PARLOWEN_MODEL_HUB_CONTENT: contentUrl },
    /** Every request to the hub so far: {method, modelId, path, fault, encoding}; encoding is set where the hub sent the bytes. */
    requests,
    /** Every request to the content host so far, in the same form. */
    contentRequests,
    register,
    unregister: (modelId) => repos.delete(modelId),
    /** The bytes a repository serves for `path`. */
    file: (modelId, path) => repos.get(modelId)?.get(path),
    files: (modelId) => [...(repos.get(modelId)?.keys() ?? [])],
    /** Adds a fault: {kind, file?, test?(path)}. */
    fault(fault) {
      faults.push(fault);
    },
    clearFaults() {
      faults = [];
    },
    /** A 404 for every fp32 ONNX file, so only the quantised ones can be had. */
    missingFp32() {
      faults.push({ kind: "missing", test: (path) => FP32_ONNX.test(path) });
    },
    /** Sends the rest of every held body. */
    release() {
      const now = held;
      held = [];
      for (const h of now) h.finish();
    },
    /** Resolves with the first request (past or coming) that `predicate` accepts. */
    async waitForRequest(predicate) {
      const seen = requests.find(predicate);
      if (seen) return seen;
      return new Promise((resolve) => {
        const listener = (record) => {
          if (!predicate(record)) return;
          events.off("request", listener);
          resolve(record);
        };
        events.on("request", listener);
      });
    },
    /** Resolves once a slow body has been half sent. */
    async waitForHeld() {
      if (held.length > 0) return held[0].record;
      const [record] = await once(events, "held");
      return record;
    },
    clearRequests() {
      requests.length = 0;
      contentRequests.length = 0;
    },
    async close() {
      for (const h of held) h.finish();
      held = [];
      for (const s of [server, content]) s.closeAllConnections?.();
      await Promise.all([server, content].map((s) => new Promise((resolve) => s.close(resolve))));
    },
  };
}

// Standalone: `node tests/support/model-hub.mjs [port]` serves the speech models until ended.
if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const hub = await startModelHub({ port: Number(process.argv[2] ?? HUB_PORT) });
  console.log(JSON.stringify({ url: hub.url }));
  const stop = () => hub.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  process.stdin.on("end", stop);
  process.stdin.resume();
}
