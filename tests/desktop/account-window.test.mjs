// The account path in the real desktop window: the probe page signs in to the stand-in site
// through the relay and keeps the token in the system's secret store across a restart, once on
// libsecret's file backend and once against gnome-keyring inside its own D-Bus session.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { join } from "node:path";
import { makeProfile, ROOT } from "../e2e/harness.mjs";
import { startSite } from "../e2e/site-server.mjs";
import { waitFor } from "./x11.mjs";

const PROBE = process.env.PARLOWEN_PROBE ?? join(ROOT, "build/parlowen-desktop-probe");
const hasGnomeKeyring = (() => {
  try {
    execFileSync("sh", ["-c", "command -v gnome-keyring-daemon && command -v dbus-run-session"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();

/** Runs the probe once (in its own process group) and gives its account report. */
async function runProbe(profile, command, args, env) {
  const before = profile.opened().length;
  const child = spawn(command, args, {
    env: { ...process.env, ...profile.env, XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`, USERPROFILE: "", ...env },
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    const line = await waitFor(() => profile.opened().slice(before).find((url) => url.startsWith("https://probe.test/account?")), 60000);
    assert.ok(line, `the probe reported nothing; stderr: ${stderr}`);
    return Object.fromEntries(new URL(line).searchParams);
  } finally {
    process.kill(-child.pid, "SIGTERM");
    await exited;
  }
}

const variants = [
  {
    name: "libsecret's file backend",
    run: (profile, env) =>
      runProbe(profile, PROBE, [], { ...env, SECRET_BACKEND: "file", SECRET_FILE_TEST_PATH: join(profile.dir, "keyring"), SECRET_FILE_TEST_PASSWORD: "test-only" }),
    skip: false,
  },
  {
    name: "gnome-keyring in a D-Bus session",
    // The keyring lives under the profile's XDG data folder, unlocked with a test password.
    run: (profile, env) =>
      runProbe(profile, "dbus-run-session", ["--", "sh", "-c", 'printf %s test-only | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$0"', PROBE], env),
    skip: !hasGnomeKeyring && "gnome-keyring is not installed",
  },
];

describe("account token in the desktop window", () => {
  let site;
  before(async () => {
    site = await startSite();
    site.addUser("probe@example.test", "probe-pw");
  });
  after(() => site?.close());

  for (const variant of variants) {
    it(`signs in through the relay and keeps the token across a restart (${variant.name})`, { skip: variant.skip }, async () => {
      const profile = makeProfile();
      try {
        const env = { PARLOWEN_ORIGIN: site.origin };
        const first = await variant.run(profile, env);
        assert.deepEqual(first, { hadToken: "false", login: "200", stored: "true", me: "200", afterDelete: "kept" });
        const second = await variant.run(profile, env);
        assert.deepEqual(second, { hadToken: "true", login: "200", stored: "true", me: "200", afterDelete: "null" });
      } finally {
        await profile.remove();
      }
    });
  }
});
