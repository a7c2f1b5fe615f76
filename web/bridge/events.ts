// One subscription per host event: the only place the pages spell an event name. Like the
// command list it reads no `window`; each function subscribes through the `listen` it is handed.
// Payloads stay `unknown`: the host sends JSON and each receiver checks what it reads.

export type HostListen<U> = (event: string, handler: (payload: unknown) => void) => U;
type Handler = (payload: unknown) => void;

export const onEngineInstallProgress = <U>(listen: HostListen<U>, handler: Handler): U => listen("engine-install-progress", handler);
export const onEngineDaemonState = <U>(listen: HostListen<U>, handler: Handler): U => listen("engine-daemon-state", handler);
export const onHotkeyTranslate = <U>(listen: HostListen<U>, handler: Handler): U => listen("hotkey-translate", handler);
export const onOcrTranslate = <U>(listen: HostListen<U>, handler: Handler): U => listen("ocr-translate", handler);
export const onOcrError = <U>(listen: HostListen<U>, handler: Handler): U => listen("ocr-error", handler);
export const onQuickText = <U>(listen: HostListen<U>, handler: Handler): U => listen("quick-text", handler);
export const onDownloadSaved = <U>(listen: HostListen<U>, handler: Handler): U => listen("download-saved", handler);
