// The account and sync panel of the Settings tab. Its content is rebuilt after every change,
// keeping what has been typed into its fields; the user's name and e-mail come from the
// server, so they are set as text only.

import type { AccountClient, AccountUser } from "./account";
import { humanizeError } from "./account";
import {
  DATASET_LABELS,
  MIN_PASSPHRASE_LENGTH,
  datasetLine,
  deviceDataNote,
  passphraseStrength,
  syncErrorText,
  syncPart,
  type SyncChoice,
  type SyncPart,
} from "./panel-logic";
import { siteOrigin } from "../ui/site";
import type { SyncEngine } from "./sync-engine";

export interface DeviceData {
  count(): Promise<{ glossary: number; history: number }>;
  clear(): Promise<void>;
}

export interface AccountPanelOptions {
  account: AccountClient;
  engine: SyncEngine;
  deviceData: DeviceData;
  openUrl(url: string): void;
  onSynced?(): void;
  humanError?(error: unknown): string;
}

export interface AccountPanel {
  refresh(): Promise<void>;
  /** Removes the panel's listeners; it draws nothing after. */
  dispose(): void;
}

export function mountAccountPanel(container: HTMLElement, options: AccountPanelOptions): AccountPanel {
  const doc = container.ownerDocument;
  const humanError = options.humanError ?? ((e: unknown) => humanizeError(e));
  const { account, engine } = options;
  const state = {
    user: account.cachedUser() as AccountUser | null,
    busy: null as string | null,
    error: null as string | null,
    notice: null as string | null,
    mode: "idle" as SyncChoice,
    counts: null as { glossary: number; history: number } | null,
    deleteOnSignOut: false,
  };
  const listening = new AbortController();
  const { signal } = listening;

  const el = <K extends keyof HTMLElementTagNameMap>(tag: K, props: { className?: string; text?: string } = {}) => {
    const node = doc.createElement(tag);
    if (props.className) node.className = props.className;
    if (props.text !== undefined) node.textContent = props.text;
    return node;
  };
  const note = (text: string, className = "hint") => el("p", { className, text });
  // `name` keeps what is typed into the field across redraws.
  const field = (type: string, placeholder: string, autocomplete: HTMLInputElement["autocomplete"], name: string) => {
    const input = el("input", { className: "set-field" });
    input.type = type;
    input.placeholder = placeholder;
    input.autocomplete = autocomplete;
    input.dataset.field = name;
    return input;
  };
  const button = (text: string, primary: boolean, onClick: () => void, type: "button" | "submit" = "button") => {
    const node = el("button", { className: primary ? "set-btn set-btn--primary" : "set-btn", text });
    node.type = type;
    node.disabled = state.busy !== null;
    if (type === "button") node.addEventListener("click", onClick, { signal });
    return node;
  };

  const act = async (label: string, work: () => Promise<void>, onError = syncErrorText) => {
    state.busy = label;
    state.error = null;
    state.notice = null;
    await render();
    try {
      await work();
      options.onSynced?.();
    } catch (error) {
      state.error = onError(error, humanError);
    }
    state.busy = null;
    await render();
  };

  const passphraseForm = (title: string, confirm: boolean, action: (passphrase: string) => Promise<void>) => {
    const form = el("form");
    if (confirm) {
      form.append(note("We cannot recover this passphrase — write it down. Lose it and the synced copies are unreadable forever (that is the point). On another device, enter the same passphrase to pull and merge."));
    }
    const first = field("password", "Sync passphrase", "new-password", `${title}/passphrase`);
    form.append(first);
    let second: HTMLInputElement | undefined;
    if (confirm) {
      second = field("password", "Confirm passphrase", "new-password", `${title}/confirm`);
      const strength = el("p", { className: "hint" });
      first.addEventListener("input", () => {
        strength.textContent = first.value ? `Strength: ${passphraseStrength(first.value)}` : "";
      }, { signal });
      form.append(second, strength);
    }
    form.append(
      button(state.busy ?? title, true, () => undefined, "submit"),
      button("Cancel", false, () => {
        state.mode = "idle";
        void render();
      }),
    );
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const passphrase = first.value;
      if (passphrase.length < MIN_PASSPHRASE_LENGTH) {
        state.error = `Too short — at least ${MIN_PASSPHRASE_LENGTH} characters.`;
        void render();
        return;
      }
      if (second && second.value !== passphrase) {
        state.error = "The passphrases do not match.";
        void render();
        return;
      }
      void act("Syncing…", () => action(passphrase));
    }, { signal });
    return form;
  };

  const chooseSync = (choice: SyncChoice) => () => {
    state.mode = choice;
    state.error = null;
    state.notice = null;
    void render();
  };

  const signedInPart = (user: AccountUser): HTMLElement[] => {
    const line = el("p", { className: "hint" });
    const name = typeof user.name === "string" ? user.name.trim() : "";
    const email = String(user.email ?? "");
    line.append(el("strong", { text: name || email }));
    if (name) line.append(` · ${email}`);
    const parts = [
      line,
      button(state.busy === "Signing out…" ? "Signing out…" : "Sign out", false, () => {
        void (async () => {
          state.busy = "Signing out…";
          await render();
          await account.logout();
          if (state.deleteOnSignOut) {
            try {
              await options.deviceData.clear();
            } catch {
              // what could not be deleted stays; the choice was to sign out
            }
            // The sync's own memory of this device goes too: with it kept, signing in
            // again would take every record as deleted here and delete it everywhere.
            try {
              await engine.disableSync(false);
            } catch {
              // nothing more to clear
            }
          }
          Object.assign(state, { counts: null, deleteOnSignOut: false, user: null, busy: null, notice: null, error: null });
          await render();
        })();
      }),
    ];
    const dataNote = state.counts ? deviceDataNote(state.counts) : null;
    if (!dataNote) return parts;
    const label = el("label", { className: "hint" });
    const box = el("input");
    box.type = "checkbox";
    box.checked = state.deleteOnSignOut;
    box.addEventListener("change", () => {
      state.deleteOnSignOut = box.checked;
      void render();
    }, { signal });
    label.append(
      box,
      state.deleteOnSignOut
        ? " Delete it from this device when I sign out - this cannot be undone unless it is synced."
        : " Delete it from this device when I sign out",
    );
    return [...parts, note(dataNote), label];
  };

  const signInPart = (): HTMLElement[] => {
    const form = el("form");
    form.autocomplete = "on";
    const email = field("email", "Email", "email", "email");
    const password = field("password", "Password", "current-password", "password");
    email.required = password.required = true;
    form.append(
      email,
      password,
      button(state.busy === "Signing in…" ? "Signing in…" : "Sign in", true, () => undefined, "submit"),
      button("Create an account", false, () => options.openUrl(`${siteOrigin()}/signup`)),
    );
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      void (async () => {
        state.busy = "Signing in…";
        state.error = null;
        await render();
        try {
          state.user = await account.login(email.value.trim(), password.value);
          state.notice = null;
        } catch (error) {
          state.error = humanError(error);
        }
        state.busy = null;
        await render();
      })();
    }, { signal });
    return [form, note("Signing in keeps your glossary and history in step with your other devices — encrypted before it leaves this one. Translation never needs an account.")];
  };

  const syncOff = async (deleteRemote: boolean, notice: string) => {
    await engine.disableSync(deleteRemote);
    state.mode = "idle";
    state.notice = notice;
    await render();
  };

  /** What sync shows while it is on: its datasets' last syncs and "Sync now". */
  const syncOnPart = (): HTMLElement[] => {
    const statuses = engine.config()?.status ?? {};
    return [
      note("On — syncs when this app comes to the front and after your changes."),
      ...engine.datasets().map((dataset) =>
        note(datasetLine(DATASET_LABELS[dataset] ?? dataset, statuses[dataset], (iso) => new Date(iso).toLocaleString())),
      ),
      button(state.busy ?? "Sync now", true, () => {
        void act("Syncing…", async () => {
          await engine.syncAll();
          state.notice = "Synced.";
        });
      }),
    ];
  };

  // One builder for each thing the sync part can show.
  const syncParts: Record<SyncPart, () => HTMLElement[]> = {
    "needs-account": () => [note("Sync needs an account — sign in above.")],
    locked: () => [
      note("Enabled, but this device does not hold the key — enter your sync passphrase to unlock and merge."),
      passphraseForm("Unlock & sync", false, async (passphrase) => {
        await engine.enableSync(passphrase);
        state.notice = "Unlocked and merged.";
      }),
    ],
    on: () => [
      ...syncOnPart(),
      button("Change passphrase", false, chooseSync("change")),
      button("Disable sync", false, chooseSync("disable")),
    ],
    changing: () => [
      ...syncOnPart(),
      passphraseForm("Change & re-push", true, async (passphrase) => {
        await engine.changePassphrase(passphrase);
        state.notice = "Passphrase changed — every dataset re-encrypted and pushed. Other devices will ask for it.";
        state.mode = "idle";
      }),
    ],
    disabling: () => [
      ...syncOnPart(),
      note("Local data stays on this device either way."),
      button("Disable, keep server copies", false, () => void syncOff(false, "Sync is off on this device. The encrypted server copies remain for your other devices.")),
      button("Disable & delete server copies", false, () => void syncOff(true, "Sync is off and the encrypted server copies were deleted.")),
      button("Cancel", false, () => {
        state.mode = "idle";
        void render();
      }),
    ],
    off: () => [note("Off — nothing is synced."), button("Enable sync", false, chooseSync("enable"))],
    enabling: () => [
      passphraseForm("Set passphrase & sync", true, async (passphrase) => {
        await engine.enableSync(passphrase);
        state.notice = "Sync is on — everything pushed or merged.";
        state.mode = "idle";
      }),
    ],
  };

  const messagePart = (): HTMLElement[] => {
    const line = (text: string, className: string, role: string) => {
      const made = note(text, className);
      made.setAttribute("role", role);
      return [made];
    };
    if (state.error) return line(state.error, "hint hint--error", "alert");
    return state.notice ? line(state.notice, "hint", "status") : [];
  };

  // A drawing waits on the stores part of the way, so one started earlier can finish later:
  // only the latest started may show what it drew.
  let drawings = 0;
  async function render(): Promise<void> {
    const drawing = ++drawings;
    const user = account.token() !== null ? state.user : null;
    if (user && state.counts === null) {
      try {
        state.counts = await options.deviceData.count();
      } catch {
        state.counts = null;
      }
    }
    const enabled = user !== null && engine.enabled();
    const locked = enabled && (await engine.locked());
    const parts = [
      el("h4", { className: "set-h", text: "Account" }),
      ...(user ? signedInPart(user) : signInPart()),
      el("h4", { className: "set-h", text: "Sync across devices" }),
      note("End-to-end encrypted. Your glossary and history are encrypted on this device with a key derived from your passphrase; the key and the passphrase never leave it. The server stores only ciphertext."),
      ...syncParts[syncPart(user !== null, enabled, locked, state.mode)](),
      ...messagePart(),
    ];
    if (drawing !== drawings || signal.aborted) return;
    const typed = typedFields();
    container.replaceChildren(...parts);
    restoreTyped(typed);
  }

  // A redraw may come late (the stored token or the user answering after the panel is up),
  // so what has been typed into a field the new drawing has too, and the caret, carry over.
  interface Typed {
    value: string;
    focused: boolean;
    selection: [number, number] | null;
  }
  function typedFields(): Map<string, Typed> {
    const typed = new Map<string, Typed>();
    for (const input of container.querySelectorAll<HTMLInputElement>("input[data-field]")) {
      const { selectionStart: start, selectionEnd: end } = input;
      typed.set(input.dataset.field ?? "", {
        value: input.value,
        focused: doc.activeElement === input,
        selection: start !== null && end !== null ? [start, end] : null,
      });
    }
    return typed;
  }
  function restoreTyped(typed: Map<string, Typed>): void {
    for (const input of container.querySelectorAll<HTMLInputElement>("input[data-field]")) {
      const before = typed.get(input.dataset.field ?? "");
      if (!before) continue;
      if (before.value !== "") {
        input.value = before.value;
        // Listeners that follow the text (the passphrase strength) see it as typed.
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
      if (before.focused) {
        input.focus();
        if (before.selection) input.setSelectionRange(...before.selection);
      }
    }
  }

  async function refresh(): Promise<void> {
    await account.load();
    if (account.token() !== null) {
      let user: AccountUser | null;
      try {
        user = await account.me();
      } catch {
        user = account.cachedUser();
      }
      state.user = user;
    } else {
      state.user = null;
    }
    state.counts = null;
    await render();
  }

  void render();
  return { refresh, dispose: () => listening.abort() };
}
