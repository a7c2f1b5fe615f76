// For tests: records every event listener added while it runs, so that after a view's dispose
// each recorded event can be sent to its target again and any listener it still reaches named.
// Typed structurally (pure modules compile without DOM types); the tests run it under jsdom.

type Listener = ((event: unknown) => unknown) | { handleEvent(event: unknown): unknown };

interface ListenerTarget {
  addEventListener(type: string, listener: Listener | null, options?: unknown): void;
  removeEventListener(type: string, listener: Listener | null, options?: unknown): void;
  dispatchEvent(event: unknown): boolean;
}

interface PageGlobals extends ListenerTarget {
  EventTarget: { prototype: ListenerTarget };
  Event: new (type: string) => unknown;
  document?: { querySelector(selector: string): unknown };
}

export interface ListenerLedger {
  /** How many listeners were added while recording. */
  readonly added: number;
  /** Sends each recorded event type to its target (but those left out); names each one that reached a recorded listener. */
  dispatchAll(leaveOut?: (target: unknown) => boolean): string[];
  /** Puts the page's own methods back. */
  stop(): void;
}

const page = globalThis as unknown as PageGlobals;

function describeTarget(target: unknown): string {
  if (target === page || (target as { window?: unknown }).window === target) return "window";
  const node = target as { tagName?: string; id?: string; nodeName?: string };
  if (node.tagName) return node.id ? `${node.tagName.toLowerCase()}#${node.id}` : node.tagName.toLowerCase();
  return node.nodeName ?? "target";
}

/** Records on every event target, and on the global window, whose methods jsdom binds to it. */
export function recordListeners(): ListenerLedger {
  // jsdom's selector engine listens on the document from its first query: not the view's.
  page.document?.querySelector("*");
  const wrappers = new WeakMap<object, Listener>();
  const added: { target: ListenerTarget; type: string }[] = [];
  let reached: unknown[] = [];
  const restores = [page.EventTarget.prototype, page].map((owner) => patch(owner));

  function patch(owner: ListenerTarget): () => void {
    const own = Object.getOwnPropertyDescriptors(owner);
    const { addEventListener: add, removeEventListener: remove } = owner;
    owner.addEventListener = function (this: ListenerTarget, type, listener, options) {
      if (!listener) return add.call(this, type, listener, options);
      add.call(this, type, wrap(listener), options);
      added.push({ target: this, type });
    };
    owner.removeEventListener = function (this: ListenerTarget, type, listener, options) {
      remove.call(this, type, (listener && wrappers.get(listener)) ?? listener, options);
    };
    return () => {
      for (const name of ["addEventListener", "removeEventListener"] as const) {
        const descriptor = own[name];
        if (descriptor) Object.defineProperty(owner, name, descriptor);
        else delete (owner as Partial<ListenerTarget>)[name];
      }
    };
  }

  function wrap(listener: Listener): Listener {
    let wrapper = wrappers.get(listener);
    if (!wrapper) {
      wrapper = function (this: unknown, event: unknown) {
        reached.push(event);
        return typeof listener === "function" ? listener.call(this, event) : listener.handleEvent(event);
      };
      wrappers.set(listener, wrapper);
    }
    return wrapper;
  }

  return {
    get added() {
      return added.length;
    },
    dispatchAll(leaveOut = () => false) {
      const heard: string[] = [];
      for (const { target, type } of added) {
        if (leaveOut(target)) continue;
        reached = [];
        target.dispatchEvent(new page.Event(type));
        if (reached.length > 0) heard.push(`${describeTarget(target)} ${type}`);
      }
      return [...new Set(heard)];
    },
    stop() {
      for (const restore of restores) restore();
    },
  };
}
