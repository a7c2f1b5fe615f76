// A private session bus for the tray's tests, the desktop's side of the tray on it (a tray
// host, and the calls a panel makes to an icon's menu), and the X window states a close
// leaves behind.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { waitFor, x } from "./x11.mjs";

const MENU = "/org/ayatana/NotificationItem/main_tray/Menu";

/** A private session bus, so the tray's menu can be reached as the desktop's panel would. */
export async function startBus() {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise((resolve) => createInterface({ input: daemon.stdout }).once("line", resolve));
  return { address, stop: () => daemon.kill() };
}

/**
 * A tray host on the bus at `address` (tray-host.py); resolves once it holds the watcher's
 * name. `items` lists the icons registered with it so far.
 */
export async function startTrayHost(address) {
  // Debian's Python, which has the GObject bindings, whatever else is first on the path.
  const host = spawn("/usr/bin/python3", [join(import.meta.dirname, "tray-host.py")], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const items = [];
  const lines = createInterface({ input: host.stdout });
  await new Promise((resolve, reject) => {
    lines.on("line", (line) => {
      if (line === "ready") resolve();
      else if (line.startsWith("item ")) items.push(line.slice(5));
    });
    host.once("exit", (code) => reject(new Error(`the tray host ended with ${code} before it was ready`)));
  });
  return { items, stop: () => host.kill() };
}

function gdbus(address, ...args) {
  return execFileSync("gdbus", ["call", "--session", ...args], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
  });
}

/** The process's tray menu layout and the bus name exporting it, or undefined while there is none. */
function trayMenu(address, pid) {
  const names = gdbus(address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
    "org.freedesktop.DBus.ListNames").match(/':1\.\d+'/g).map((name) => name.slice(1, -1));
  for (const name of names) {
    try {
      const owner = gdbus(address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
        "org.freedesktop.DBus.GetConnectionUnixProcessID", name);
      if (!owner.includes(` ${pid},`) && !owner.includes(`(uint32 ${pid},)`)) continue;
      // The process holds more than one connection, and one of them leaves calls unanswered,
      // so each of its names is asked, each call bounded.
      const layout = gdbus(address, "--timeout", "10", "--dest", name, "--object-path", MENU, "--method",
        "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []");
      return { name, layout };
    } catch {
      // a name that left the bus, or a connection without the menu
    }
  }
  return undefined;
}

/** Clicks a tray menu item by its label through the exported menu, as the desktop's panel would. */
export async function clickTrayItem(address, pid, label) {
  // The tray is made once the main page has painted, so its menu may not be there yet.
  const menu = await waitFor(() => trayMenu(address, pid));
  assert.ok(menu, `no tray menu exported by process ${pid}`);
  const item = new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label}'>`).exec(menu.layout);
  assert.ok(item, `no tray item ${label} in ${menu.layout}`);
  gdbus(address, "--dest", menu.name, "--object-path", MENU, "--method", "com.canonical.dbusmenu.Event", item[1], "clicked", "<0>", "0");
  return menu.layout;
}

/** A window's ICCCM state as its window manager set it: "Normal", "Iconic", or "Withdrawn" when it has none. */
export function windowState(id) {
  return /window state: (\w+)/.exec(x("xprop", "-id", id, "WM_STATE"))?.[1] ?? "Withdrawn";
}

/** Whether the window manager lists the window among the desktop's windows (its task list). */
export function listedWindow(id) {
  return x("wmctrl", "-l")
    .split("\n")
    .some((line) => line && Number.parseInt(line.split(/\s+/)[0], 16) === Number(id));
}
