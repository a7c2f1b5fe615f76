// scripts/with-display.sh with no display of its own to reuse: the command runs on the private
// server the script started, and a server that did not come up, is not the one answering, or
// ends while the command runs stops the run loudly instead of letting its tests drive another
// run's display.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ROOT } from "../e2e/harness.mjs";

const SCRIPT = join(ROOT, "scripts/with-display.sh");
const REAL_XVFB = "/usr/bin/Xvfb";

/** Runs with-display.sh without a display, with `bin` first on PATH; gives its exit and output. */
function withDisplay(command, { bin } = {}) {
  const env = { ...process.env };
  delete env.DISPLAY;
  if (bin) env.PATH = `${bin}:${env.PATH}`;
  const child = spawn(SCRIPT, ["sh", "-c", command], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve) => child.on("close", (code) => resolve({ code, stdout, stderr })));
}

/** A folder holding an `Xvfb` that runs `body` in place of the real server. */
function fakeXvfb(dir, name, body) {
  const bin = join(dir, name);
  mkdirSync(bin);
  writeFileSync(join(bin, "Xvfb"), `#!/usr/bin/env bash\n${body}\n`);
  chmodSync(join(bin, "Xvfb"), 0o755);
  return bin;
}

/** Starts a real server on a display of its own choosing and gives its number. */
function startServer(screen) {
  const child = spawn(REAL_XVFB, ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve({ child, number: text.trim() });
    });
    child.on("exit", (code) => reject(new Error(`Xvfb ended with ${code} before giving a display`)));
  });
}

describe("with-display.sh", () => {
  const dir = mkdtempSync(join(tmpdir(), "with-display-"));
  let decoy;

  before(async () => {
    decoy = await startServer("640x480x24");
  });
  after(() => {
    decoy?.child.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it("runs the command on its own 1600x1000 server, shares it with a nested run and ends it after", async () => {
    const pidFile = join(dir, "ends.pid");
    const bin = fakeXvfb(dir, "ends", `echo $$ >${pidFile}; exec ${REAL_XVFB} "$@"`);
    const result = await withDisplay(
      `echo "display=$DISPLAY"; xdpyinfo | grep dimensions; ${SCRIPT} sh -c 'echo "inner=$DISPLAY"'; exit 7`,
      { bin },
    );
    assert.equal(result.code, 7, result.stderr);
    const display = /display=(:\d+)/.exec(result.stdout)?.[1];
    assert.ok(display, result.stdout);
    assert.match(result.stdout, /dimensions:\s+1600x1000 pixels/);
    assert.match(result.stdout, new RegExp(`inner=${display}\\n`));
    const pid = Number(readFileSync(pidFile, "utf8"));
    assert.throws(() => process.kill(pid, 0), { code: "ESRCH" }, "the server outlived the run");
  });

  const faults = [
    { name: "a server that exits at once", body: "exit 1", message: /Xvfb gave no display/ },
    {
      // Gives the number of a server it does not own, the way a display taken by another run
      // answers with that run's screen.
      name: "a server whose display answers with another screen",
      body: `for ((i = 1; i <= $#; i++)); do [[ "\${!i}" == -displayfd ]] && { j=$((i + 1)); echo "$DECOY" >&"\${!j}"; }; done; exec sleep 600`,
      message: /does not have the 1600x1000x24 screen/,
    },
  ];
  for (const fault of faults) {
    it(`stops before the command with ${fault.name}`, async () => {
      const bin = fakeXvfb(dir, fault.name.replaceAll(" ", "-"), fault.body.replaceAll("$DECOY", decoy.number));
      const marker = join(dir, "ran");
      const result = await withDisplay(`touch ${marker}`, { bin });
      assert.notEqual(result.code, 0);
      assert.match(result.stderr, fault.message);
      assert.equal(existsSync(marker), false, "the command ran");
    });
  }

  it("fails the run when its server ends while the command runs", async () => {
    const pidFile = join(dir, "xvfb.pid");
    const bin = fakeXvfb(dir, "recorded", `echo $$ >${pidFile}; exec ${REAL_XVFB} "$@"`);
    // The command waits until the server is gone, so the script's check comes after its end.
    const result = await withDisplay(`pid=$(cat ${pidFile}); kill $pid; while kill -0 $pid 2>/dev/null; do sleep 0.1; done`, { bin });
    assert.notEqual(result.code, 0);
    assert.match(result.stderr, /ended while the command ran/);
  });
});
