// Drives the real main window like a user: the microphone asked for by the application's own
// page, a dropped AAC file turned into subtitles with the speech model installed from the
// stand-in hub, the .srt saved; then reports through open_external and leaves for another
// origin, whose page asks for the microphone too.
const ipc = window.__PARLOWEN_IPC__;
const HUB = window.__PARLOWEN_MODEL_HUB__;
const report = (fields) => ipc.invoke("open_external", { url: "https://probe.test/speech?" + new URLSearchParams(fields) });

// Resolves once `test` answers something, checked on every change of the page.
function when(test) {
  return new Promise((resolve) => {
    const now = test();
    if (now) return resolve(now);
    const observer = new MutationObserver(() => {
      const value = test();
      if (value) {
        observer.disconnect();
        resolve(value);
      }
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

async function microphone() {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stream.getTracks().forEach((track) => track.stop());
    return "granted";
  } catch (error) {
    return error.name || String(error);
  }
}

// Where the speech model landed: each store kind with what it holds of it.
async function stores() {
  const found = {};
  if ((await caches.keys()).includes("parlowen-stt")) {
    const cache = await caches.open("parlowen-stt");
    found.cacheKeys = (await cache.keys()).map((request) => request.url).sort().join("|");
    const manifest = await cache.match("https://parlowen.localhost/parlowen-stt/manifest.json");
    found.cacheComplete = manifest ? String((await manifest.json()).complete) : "no manifest";
  }
  try {
    await (await navigator.storage.getDirectory()).getDirectoryHandle("parlowen-stt");
    found.opfs = "present";
  } catch (error) {
    found.opfs = error.name || "absent";
  }
  return found;
}

async function main() {
  const fields = {};
  try {
    const config = await (await fetch(`${HUB}/fixtures/probe/resolve/main/config.json`)).json();
    await when(() => document.getElementById("main-ui")?.classList.contains("visible"));
    fields.microphone = await microphone();

    const bytes = await (await fetch(`${HUB}/fixtures/media/resolve/main/talk.m4a`)).arrayBuffer();
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], "talk.m4a", { type: "audio/mp4" }));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    await when(() => !document.getElementById("view-subs").hidden);
    document.getElementById("subs-run").click();
    await when(() => !document.getElementById("subs-install").hidden);
    document.getElementById("subs-install-btn").click();
    const outcome = await when(() => {
      if (!document.getElementById("subs-export").hidden) return "done";
      const error = document.getElementById("subs-error");
      if (!error.hidden && error.textContent) return "error";
      const status = document.getElementById("subs-install-status").textContent;
      return status.startsWith("Install failed") ? "install failed" : "";
    });
    fields.outcome = outcome;
    fields.message = document.getElementById("subs-error").textContent || document.getElementById("subs-install-status").textContent;
    fields.cues = [...document.querySelectorAll(".subs-cue-time")].map((e) => e.textContent).join("|");
    Object.assign(fields, await stores());
    if (outcome === "done") document.querySelector("#subs-export-actions button").click();
    await report(fields);
    location.href = config.elsewhere;
  } catch (error) {
    fields.failure = String(error?.message ?? error);
    await report(fields);
  }
}

void main();
