// The page side of the host seam. Every page reaches the host only through this module,
// and page tests replace it.

export interface ParlowenIpc {
  invoke(command: string, args: unknown, options?: unknown): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once: boolean): number;
  listen(event: string, callbackId: number): void;
  unlisten(event: string, callbackId: number): void;
}

declare global {
  interface Window {
    __PARLOWEN_IPC__: ParlowenIpc;
  }
}

function ipc(): ParlowenIpc {
  const bridge = window.__PARLOWEN_IPC__;
  if (!bridge) throw new Error("the host bridge is not available in this page");
  return bridge;
}

/** Calls a host command; resolves with its JSON answer, rejects with its message string. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  return ipc().invoke(command, args, options) as Promise<T>;
}

/** Registers a function the host can call by the returned number. */
export function registerBridgeCallback(callback: (payload: unknown) => void, once = false): number {
  return ipc().transformCallback(callback, once);
}

export type Unlisten = () => void;

/** Subscribes to a host event; the returned function ends the subscription. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const id = registerBridgeCallback((payload) => handler(payload as T));
  ipc().listen(event, id);
  return () => ipc().unlisten(event, id);
}
