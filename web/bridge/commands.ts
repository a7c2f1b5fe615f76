// One function per host command: the only place the pages spell a command name. The module is
// pure (it never reads `window`), so pipeline and other pure modules can use it; each function
// sends through the caller it is handed, the bridge's `invoke` in a page and a fake in tests.

/** Sends a named command with its arguments; resolves with the answer, rejects with the message. */
export type HostCall = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export const engineStatus = (call: HostCall): Promise<unknown> => call("engine_status", {});
export const engineTranslate = (call: HostCall, args: { text: string; target: string; source: string | undefined }): Promise<unknown> =>
  call("engine_translate", args);
export const engineEmbed = (call: HostCall, texts: readonly string[]): Promise<unknown> => call("engine_embed", { texts: [...texts] });
export const engineInstall = (call: HostCall): Promise<unknown> => call("engine_install", {});
export const engineCancelInstall = (call: HostCall): Promise<unknown> => call("engine_cancel_install", {});
export const engineEnsureJudge = (call: HostCall): Promise<unknown> => call("engine_ensure_judge", {});
export const engineUninstall = (call: HostCall): Promise<unknown> => call("engine_uninstall", {});
export const engineDiskUsage = (call: HostCall): Promise<unknown> => call("engine_disk_usage", {});

export const ocrCapture = (call: HostCall): Promise<unknown> => call("ocr_capture", {});
export const ocrGetScreen = (call: HostCall): Promise<unknown> => call("ocr_get_screen", {});
export const ocrRegion = (call: HostCall, region: { x: number; y: number; w: number; h: number }): Promise<unknown> =>
  call("ocr_region", region);
export const ocrCancel = (call: HostCall): Promise<unknown> => call("ocr_cancel", {});
export const ocrFile = (call: HostCall, imageBase64: string): Promise<unknown> => call("ocr_file", { imageBase64 });

export const quickHide = (call: HostCall): Promise<unknown> => call("quick_hide", {});
export const quickExpand = (call: HostCall, text: string): Promise<unknown> => call("quick_expand", { text });
export const readClipboardText = (call: HostCall): Promise<unknown> => call("read_clipboard_text", {});
export const openExternal = (call: HostCall, url: string): Promise<unknown> => call("open_external", { url });

export const netRequest = (call: HostCall, req: unknown): Promise<unknown> => call("net_request", { req });
export const accountTokenGet = (call: HostCall): Promise<unknown> => call("account_token_get", {});
export const accountTokenSet = (call: HostCall, token: string): Promise<unknown> => call("account_token_set", { token });
export const accountTokenDelete = (call: HostCall): Promise<unknown> => call("account_token_delete", {});

export const jobSave = (call: HostCall, key: string, json: string): Promise<unknown> => call("job_save", { key, json });
export const jobAppend = (call: HostCall, key: string, json: string): Promise<unknown> => call("job_append", { key, json });
export const jobLoad = (call: HostCall, key: string): Promise<unknown> => call("job_load", { key });
export const jobClear = (call: HostCall, key: string): Promise<unknown> => call("job_clear", { key });

export const batchOpenFolder = (call: HostCall, folder: string): Promise<unknown> => call("batch_open_folder", { folder });
export const batchWrite = (
  call: HostCall,
  args: { folder: string; name: string; text: string | null; bytesBase64: string | null },
): Promise<unknown> => call("batch_write", args);
export const batchReveal = (call: HostCall, folder: string): Promise<unknown> => call("batch_reveal", { folder });

/** The application's version, answered by the shell itself rather than the command table. */
export const appVersion = (call: HostCall): Promise<unknown> => call("plugin:app|version", {});
