import { defineConfig, type Plugin } from "vite";
import { build } from "esbuild";
import { basename, resolve } from "node:path";

const web = resolve(import.meta.dirname, "web");

/**
 * The theme's start script as a plain, render-blocking script at the top of the head of the
 * pages that use the style sheet: a module script runs only once loaded, after a first paint
 * in the platform's scheme.
 */
function themeStartScript(pages: readonly string[]): Plugin {
  const entry = resolve(web, "main/theme-start.view.ts");
  const fileName = "theme-start.js";
  let code = "";
  return {
    name: "parlowen-theme-start",
    apply: "build",
    async buildStart() {
      this.addWatchFile(entry);
      const bundled = await build({ entryPoints: [entry], bundle: true, write: false, format: "iife", target: "es2022", minify: true });
      code = bundled.outputFiles[0].text;
    },
    transformIndexHtml: {
      order: "post",
      handler: (_html, context) =>
        pages.includes(basename(context.filename)) ? [{ tag: "script", attrs: { src: `/${fileName}` }, injectTo: "head" }] : [],
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName, source: code });
    },
  };
}

export default defineConfig({
  root: web,
  base: "/",
  publicDir: false,
  plugins: [themeStartScript(["index.html", "quick.html"])],
  build: {
    outDir: resolve(import.meta.dirname, "dist"),
    emptyOutDir: true,
    target: "es2022",
    // The polyfill would be inlined into the pages; the web views we ship support modulepreload.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    // The speech library's chunk (with its model runtime) is loaded only when speech is used.
    chunkSizeWarningLimit: 1000,
    rollupOptions: {
      // The pipeline's modules only declare on import (tables, patterns), so one a page does not
      // use is left out of its chunk even though the pipeline's index re-exports it.
      treeshake: { moduleSideEffects: (id: string) => !id.includes("/web/pipeline/") },
      input: {
        index: resolve(web, "index.html"),
        quick: resolve(web, "quick.html"),
        ocr: resolve(web, "ocr.html"),
      },
    },
  },
});
