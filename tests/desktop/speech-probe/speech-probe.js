// Drives the real main window like a user: the microphone asked for by the application's own
// page, a dropped AAC file turned into subtitles with the speech model installed from the
// stand-in hub, the .srt saved; then reports through open_external and leaves for another
// origin, whose page asks for the microphone too. Told so by its configuration, it dubs a
// tone instead.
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

// A tone dubbed into Italian: the speech model and the voice installed on the way, the WAV saved.
async function dubRun() {
  const fields = { scenario: "dub" };
  const bytes = await (await fetch(`${HUB}/fixtures/media/resolve/main/talk.wav`)).arrayBuffer();
  document.getElementById("tab-dub").click();
  await when(() => !document.getElementById("view-dub").hidden);
  const target = document.getElementById("dub-to");
  target.value = "ita_Latn";
  target.dispatchEvent(new Event("change", { bubbles: true }));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], "talk.wav", { type: "audio/wav" }));
  const input = document.getElementById("dub-file");
  input.files = transfer.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  const run = document.getElementById("dub-run");
  await when(() => !run.disabled);
  run.click();
  fields.outcome = await when(() => {
    if (!document.getElementById("dub-export").hidden) return "done";
    const error = document.getElementById("dub-error").textContent.trim();
    return error ? "error" : "";
  });
  fields.message = document.getElementById("dub-error").textContent.trim();
  fields.count = document.getElementById("dub-count").textContent;
  fields.line = document.querySelector("#dub-groups strong")?.textContent ?? "";
  if (fields.outcome === "done") document.getElementById("dub-save-wav").click();
  return fields;
}

async function main() {
  const fields = {};
  try {
    const config = await (await fetch(`${HUB}/fixtures/probe/resolve/main/config.json`)).json();
    await when(() => document.getElementById("main-ui")?.classList.contains("visible"));
    if (config.scenario === "dub") {
      await report(await dubRun());
      return;
    }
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
