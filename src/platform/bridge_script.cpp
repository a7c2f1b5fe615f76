#include "platform/bridge_script.hpp"

#include <cstdlib>

#include "base/json.hpp"

namespace parlowen {

namespace {

// Events arrive through emit(event, payloadText); the payload is data, parsed as JSON here.
constexpr std::string_view kBridgeBody = R"js(
  const callbacks = new Map();
  const listeners = new Map();
  let nextId = 1;
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  // The call as JSON. JSON.stringify reads a long string at some 150 MB/s on the page's thread,
  // a fifth of a second for a large document's base64; a long string that needs no escaping is
  // put in as it stands, through a marker no other key or string of the call may look like.
  const LONG_STRING = 1 << 20;
  const ESCAPED = /["\\\u0000-\u001f\ud800-\udfff]/;
  const MARKER = /^\u0000\d+$/;
  const callText = (message) => {
    const long = [];
    let clash = false;
    const text = JSON.stringify(message, (key, value) => {
      if (MARKER.test(key)) clash = true;
      if (typeof value !== "string") return value;
      if (value.length < LONG_STRING || ESCAPED.test(value)) {
        if (MARKER.test(value)) clash = true;
        return value;
      }
      long.push(value);
      return "\u0000" + (long.length - 1);
    });
    if (long.length === 0) return text;
    if (clash) return JSON.stringify(message);
    return text.replace(/"\\u0000(\d+)"/g, (_, k) => '"' + long[Number(k)] + '"');
  };
  const ipc = {
    invoke(command, args, options) {
      void options;
      const bytes = isBytes(args);
      const message = { key: KEY, cmd: String(command), args: bytes ? null : (args ?? {}), bytes };
      return Promise.resolve(send(message)).then((reply) => {
        const envelope = typeof reply === "string" ? JSON.parse(reply) : reply;
        if (envelope.ok) return envelope.value;
        throw envelope.error;
      });
    },
    transformCallback(callback, once) {
      const id = nextId++;
      callbacks.set(id, { callback, once: Boolean(once) });
      return id;
    },
    listen(event, id) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(id);
    },
    unlisten(event, id) {
      listeners.get(event)?.delete(id);
      callbacks.delete(id);
    },
    emit(event, payloadText) {
      const payload = JSON.parse(payloadText);
      for (const id of [...(listeners.get(event) ?? [])]) {
        const entry = callbacks.get(id);
        if (!entry) continue;
        if (entry.once) ipc.unlisten(event, id);
        try {
          entry.callback(payload);
        } catch (error) {
          console.error("[bridge] event handler failed:", error);
        }
      }
    },
  };
  Object.defineProperty(window, "__PARLOWEN_IPC__", { value: Object.freeze(ipc), writable: false, configurable: false });
  // Undecorated windows are moved by their drag regions.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute("data-parlowen-drag-region")) return;
    event.preventDefault();
    Promise.resolve(send({ key: KEY, cmd: DRAG_COMMAND, args: {}, bytes: false })).catch(() => {});
  });
  if (typeof PerformanceObserver === "function") {
    const painted = new PerformanceObserver((list) => {
      if (!list.getEntriesByName("parlowen:first-paint").length) return;
      painted.disconnect();
      Promise.resolve(send({ key: KEY, cmd: PAINTED_COMMAND, args: {}, bytes: false })).catch(() => {});
      // The shell starts the next window in this page's background; a later theme is told too.
      const tellBackground = () => {
        const background = getComputedStyle(document.body ?? document.documentElement).backgroundColor;
        Promise.resolve(send({ key: KEY, cmd: BACKGROUND_COMMAND, args: { background }, bytes: false })).catch(() => {});
      };
      tellBackground();
      new MutationObserver(tellBackground).observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    });
    painted.observe({ type: "mark" });
  }
)js";

// Defines a read-only page global; `value` is a JavaScript literal.
std::string constant_line(const char* global, std::string_view value) {
  return std::string("\n  Object.defineProperty(window, \"") + global + "\", { value: " + std::string(value) +
         ", writable: false, configurable: false });";
}

// A stand-in service under test replaces a built-in address: where the relay's allowed origin
// is replaced (PARLOWEN_ORIGIN), the page must address that same origin; where the model hub
// (PARLOWEN_MODEL_HUB) or the Wikidata query service (PARLOWEN_WIKIDATA_ENDPOINT) is replaced,
// the page's requests go there. Otherwise the page keeps its own.
std::string replaced_address_line(const char* variable, const char* global) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return "";
  std::string text;
  try {
    text = Json(value).dump();
  } catch (const Json::exception&) {
    return "";  // not text: the built-in address stays
  }
  std::string safe;
  for (char c : text) {
    if (c == '<') safe.append("\\u003c");
    else safe.push_back(c);
  }
  return constant_line(global, safe);
}

}  // namespace

std::string bridge_script(std::string_view invoke_key, std::string_view transport, std::string_view after,
                          bool software_compositing) {
  std::string script = "(() => {\n  \"use strict\";\n  const KEY = \"";
  script.append(invoke_key);
  script.append("\";\n  const send = ");
  script.append(transport);
  script.append(";\n  const DRAG_COMMAND = \"");
  script.append(kStartWindowDrag);
  script.append("\";\n  const PAINTED_COMMAND = \"");
  script.append(kPagePainted);
  script.append("\";\n  const BACKGROUND_COMMAND = \"");
  script.append(kPageBackground);
  script.append("\";");
  script.append(kBridgeBody);
  script.append(replaced_address_line("PARLOWEN_ORIGIN", "__PARLOWEN_SITE_ORIGIN__"));
  script.append(replaced_address_line("PARLOWEN_MODEL_HUB", "__PARLOWEN_MODEL_HUB__"));
  script.append(replaced_address_line("PARLOWEN_WIKIDATA_ENDPOINT", "__PARLOWEN_WIKIDATA_ENDPOINT__"));
  if (software_compositing) script.append(constant_line("__PARLOWEN_SOFTWARE_COMPOSITING__", "true"));
  script.append(after);
  script.append("\n})();");
  return script;
}

}  // namespace parlowen
