// The application's built pages with the speech driver added to the main window, for the
// speech probe host: `node make-pages.mjs <dist> <out>`.
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [dist, out] = process.argv.slice(2);
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
cpSync(dist, out, { recursive: true });
const index = join(out, "index.html");
const html = readFileSync(index, "utf8");
if (!html.includes("</body>")) throw new Error("index.html has no </body>");
writeFileSync(index, html.replace("</body>", '<script type="module" src="/speech-probe.js"></script></body>'));
cpSync(join(import.meta.dirname, "speech-probe.js"), join(out, "speech-probe.js"));
