// Desktop probe page: exercises the real shell and reports through open_external, whose
// URLs a recording handler writes down for the test.
const ipc = window.__PARLOWEN_IPC__;
const report = (fields) => ipc.invoke("open_external", { url: "https://probe.test/?" + new URLSearchParams(fields) });

function bumpCount() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open("parlowen-probe-v1", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("runs");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction("runs", "readwrite");
      const store = tx.objectStore("runs");
      const get = store.get("count");
      get.onsuccess = () => {
        const count = get.result ?? 0;
        store.put(count + 1, "count");
        tx.oncomplete = () => resolve(count);
      };
      tx.onerror = () => reject(tx.error);
    };
  });
}

async function main() {
  // A call with another key must never run.
  window.webkit.messageHandlers.parlowen.postMessage(
    JSON.stringify({ key: "0".repeat(64), cmd: "open_external", args: { url: "https://probe.test/wrong-key" }, bytes: false }),
  );
  const script = document.createElement("script");
  script.textContent = "window.__inlineRan = true";
  document.head.append(script);

  // A page download, as the Documents tab's Save does it: an object URL and a hidden link. The
  // shell tells the page where it saved it.
  const saved = new Promise((resolve) => {
    const id = ipc.transformCallback((payload) => {
      if (payload?.name === "probe.es.txt") resolve(payload.path);
    }, false);
    ipc.listen("download-saved", id);
  });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob(["saved by the probe"], { type: "text/plain" }));
  link.download = "probe.es.txt";
  document.body.append(link);
  link.click();
  link.remove();

  const count = await bumpCount();
  const refused = await ipc.invoke("open_external", { url: "http://x" }).then(() => "resolved", (e) => e);
  const missing = await ipc.invoke("nope").then(() => "resolved", (e) => e);
  const version = await ipc.invoke("plugin:app|version");
  // Calls the shell cannot read must still be answered.
  const settle = (command, args) => ipc.invoke(command, args).then(() => "resolved", (e) => e);
  const loneHigh = await settle("open_external", { url: "https://probe.test/lone-\ud800" });
  const loneLow = await settle("engine_translate", { text: "a\udc00b", target: "deu_Latn" });
  let nested = [];
  for (let i = 0; i < 100; i++) nested = [nested];
  const deep = await settle("open_external", { url: "https://probe.test/deep", nested });
  // A call of many megabytes, as a translated document's bytes are, is read off the loop thread
  // and still comes to its command, malformed or not.
  const large = new Uint8Array(6 << 20).map((_, i) => (i * 31 + (i >> 12)) & 255);
  const encoded = await new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).split(",")[1]);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(new Blob([large]));
  });
  const largeWritten = await ipc.invoke("batch_write", { folder: "Probe.es", name: "large.bin", text: null, bytesBase64: encoded });
  // A long text that needs escaping, and a long string beside a short one shaped like the
  // bridge's own marker for long strings: both arrive as they were sent.
  const largeTextWritten = await ipc.invoke("batch_write", { folder: "Probe.es", name: "large.txt", text: 'A "quoted" \\ line\n'.repeat(1 << 17) });
  const markerWritten = await ipc.invoke("batch_write", { folder: "Probe.es", name: "marker.txt", text: "\u00000", bytesBase64: encoded });
  const largeRefused = await settle("batch_write", { folder: "Probe.es", name: "bad.bin", text: null, bytesBase64: "*".repeat(5 << 20) });
  const largeDeep = await settle("open_external", { url: "https://probe.test/large-deep", nested, padding: "x".repeat(5 << 20) });
  // Whether "Add a folder" can ask for a folder: the engine knows the attribute only when it
  // lets a file input pick directories.
  const folderInput = document.createElement("input");
  folderInput.type = "file";
  folderInput.setAttribute("webkitdirectory", "");
  const directories = String("webkitdirectory" in folderInput && folderInput.webkitdirectory === true);
  await report({
    count,
    directories,
    inline: String(window.__inlineRan === true),
    secure: String(window.isSecureContext && Boolean(crypto.subtle)),
    refused,
    missing,
    version,
    loneHigh,
    loneLow,
    deep,
    largeWritten,
    largeTextWritten,
    markerWritten,
    largeRefused,
    largeDeep,
    saved: await saved,
  });
  // Left in flight for the tests that end the shell while the engine works on it.
  void settle("engine_translate", { text: "in flight", target: "deu_Latn" });
}

// With a stand-in site (PARLOWEN_ORIGIN), the account path of the real window: sign in through
// the relay, keep the token in the system's secret store across a restart, then delete it.
// The token itself is never reported.
async function account(origin) {
  const reportAccount = (fields) => ipc.invoke("open_external", { url: "https://probe.test/account?" + new URLSearchParams(fields) });
  const relay = (path, method, headers = {}, body = null) => ipc.invoke("net_request", { req: { url: origin + path, method, headers, body } });
  const before = await ipc.invoke("account_token_get");
  const login = await relay("/api/auth/login", "POST", { "content-type": "application/json" }, JSON.stringify({ email: "probe@example.test", password: "probe-pw" }));
  const token = before ?? JSON.parse(login.body).token;
  if (before === null) await ipc.invoke("account_token_set", { token });
  const stored = await ipc.invoke("account_token_get");
  const me = await relay("/api/auth/me", "GET", { authorization: "Bearer " + stored });
  let afterDelete = "kept";
  if (before !== null) {
    await ipc.invoke("account_token_delete");
    afterDelete = String(await ipc.invoke("account_token_get"));
  }
  await reportAccount({ hadToken: String(before !== null), login: login.status, stored: String(stored === token), me: me.status, afterDelete });
}

// A folder input over the whole page, for a test to click as a user would; it reports each
// chosen file's path from the folder and its text.
function folderInput() {
  const input = document.createElement("input");
  input.type = "file";
  input.setAttribute("webkitdirectory", "");
  input.style.cssText = "position: fixed; inset: 0; width: 100vw; height: 100vh; opacity: 0";
  input.addEventListener("change", async () => {
    const files = await Promise.all([...input.files].map(async (file) => `${file.webkitRelativePath}=${await file.text()}`));
    await ipc.invoke("open_external", { url: "https://probe.test/folder?" + new URLSearchParams({ files: files.sort().join("|") }) });
  });
  document.body.append(input);
}

main()
  .catch((error) => report({ error: String(error) }))
  .then(folderInput)
  .then(() => (typeof window.__PARLOWEN_SITE_ORIGIN__ === "string" ? account(window.__PARLOWEN_SITE_ORIGIN__) : undefined))
  .catch((error) => ipc.invoke("open_external", { url: "https://probe.test/account?" + new URLSearchParams({ error: String(error) }) }));
