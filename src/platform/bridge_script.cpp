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
)js";

// A service address the host replaces for a stand-in under test (the relay's allowed origin,
// the Wikidata query service) reaches the page as a read-only global; otherwise the page keeps
// its built-in one.
std::string page_setting_line(const char* variable, std::string_view global) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return "";
  std::string text;
  try {
    text = Json(value).dump();
  } catch (const Json::exception&) {
    return "";  // not text: the built-in value stays
  }
  std::string safe;
  for (char c : text) {
    if (c == '<') safe.append("\\u003c");
    else safe.push_back(c);
  }
  std::string line = "\n  Object.defineProperty(window, \"";
  line.append(global);
  line.append("\", { value: " + safe + ", writable: false, configurable: false });");
  return line;
}

}  // namespace

std::string bridge_script(std::string_view invoke_key, std::string_view transport, std::string_view after) {
  std::string script = "(() => {\n  \"use strict\";\n  const KEY = \"";
  script.append(invoke_key);
  script.append("\";\n  const send = ");
  script.append(transport);
  script.append(";\n  const DRAG_COMMAND = \"");
  script.append(kStartWindowDrag);
  script.append("\";");
  script.append(kBridgeBody);
  script.append(page_setting_line("PARLOWEN_ORIGIN", "__PARLOWEN_SITE_ORIGIN__"));
  script.append(page_setting_line("PARLOWEN_WIKIDATA_ENDPOINT", "__PARLOWEN_WIKIDATA_ENDPOINT__"));
  script.append(after);
  script.append("\n})();");
  return script;
}

}  // namespace parlowen
