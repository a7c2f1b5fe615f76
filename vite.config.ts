import { defineConfig } from "vite";
import { resolve } from "node:path";

const web = resolve(import.meta.dirname, "web");

export default defineConfig({
  root: web,
  base: "/",
  publicDir: false,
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
