#!/usr/bin/env node
// Fails when an include or import runs against the layers: src/base includes only itself,
// src/platform only base, an area (src/engine, …) base, the platform's interfaces (the shell
// seam, pictures) and itself, and only src/app includes every area. A pure page module imports
// no view (*.view.ts) and not the bridge, save its command list (which reads no `window` and
// imports nothing), the pipeline imports no page but that list, and pages reach the pipeline
// through its index. A page area (web/translate, web/documents, …) imports the bridge, the kit
// in web/ui, the pipeline's index and itself; only the window (web/main) loads other areas'
// views and templates.
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import path from "node:path";

const root = path.resolve(import.meta.dirname, "..");
const files = execFileSync("git", ["ls-files", "-co", "--exclude-standard", "src", "web"], { cwd: root, encoding: "utf8" })
  .split("\n")
  .filter(Boolean);
const wrong = [];

const areaOf = (file) => file.split("/")[1];
const PLATFORM_INTERFACES = new Set(["platform/shell.hpp", "platform/pictures.hpp", "platform/rgba_image.hpp"]);
for (const file of files.filter((f) => /\.(cpp|hpp)$/.test(f))) {
  const area = areaOf(file);
  const allowed = (target) => {
    const to = target.split("/")[0];
    if (area === "app") return true;
    if (area === "base") return to === "base";
    if (area === "platform") return to === "base" || to === "platform";
    return to === "base" || to === area || PLATFORM_INTERFACES.has(target);
  };
  for (const [, target] of readFileSync(path.join(root, file), "utf8").matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)) {
    if (target.includes("/") && !allowed(target)) wrong.push(`${file} includes ${target}`);
  }
}

const isTest = (f) => /\.test\.ts$/.test(f);
const isView = (f) => /\.view\.ts$/.test(f);
const isEntry = (f) => ["web/main/main.ts", "web/picker/picker.ts", "web/quick/quick.ts"].includes(f);
const isBridge = (f) => f.startsWith("web/bridge/");
const inPipeline = (f) => f.startsWith("web/pipeline/");
const COMMAND_LIST = "web/bridge/commands.ts";
const pageArea = (f) => f.split("/")[1];
const SHARED_AREAS = new Set(["bridge", "ui", "pipeline"]);
// The window's start-up mounts the tabs; its templates hold each area's markup.
const isWindowMount = (file, target) =>
  (file === "web/main/main.ts" && isView(target)) ||
  (file === "web/main/templates.ts" && /\/(template|[a-z-]+-templates)\.ts$/.test(target));
const crossesAreas = (file, target) =>
  target.startsWith("web/") &&
  pageArea(target) !== pageArea(file) &&
  !SHARED_AREAS.has(pageArea(target)) &&
  !isWindowMount(file, target);
for (const file of files.filter((f) => f.endsWith(".ts") && !isTest(f))) {
  const text = readFileSync(path.join(root, file), "utf8");
  for (const [, spec] of text.matchAll(/(?:from|import)\s*\(?\s*"(\.{1,2}\/[^"]+)"/g)) {
    let target = path.posix.normalize(path.posix.join(path.posix.dirname(file), spec));
    if (!target.endsWith(".ts")) target = files.includes(`${target}.ts`) ? `${target}.ts` : `${target}/index.ts`;
    const pure = !isView(file) && !isEntry(file) && !isBridge(file);
    if (file === COMMAND_LIST) wrong.push(`${file} imports ${target}; the command list stays pure`);
    if (pure && (isView(target) || (isBridge(target) && target !== COMMAND_LIST))) wrong.push(`${file} (pure) imports ${target}`);
    if (inPipeline(file) && !inPipeline(target) && target !== COMMAND_LIST) wrong.push(`${file} (pipeline) imports ${target}`);
    if (!inPipeline(file) && inPipeline(target) && target !== "web/pipeline/index.ts") {
      wrong.push(`${file} imports ${target}; pages import the pipeline through web/pipeline/index.ts`);
    }
    if (crossesAreas(file, target)) wrong.push(`${file} imports ${target}, another page area's module`);
  }
}

if (wrong.length) {
  console.error(`check-layers: ${wrong.length} import(s) against the layers:\n  ${wrong.join("\n  ")}`);
  process.exit(1);
}
console.log(`check-layers: ${files.length} files, every include and import runs downward`);
