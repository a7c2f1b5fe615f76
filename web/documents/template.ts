// The document tabs' markup; their texts are set by the views. Every tab opens with the same
// target picker and drop zone, named after the tab.

const targetPicker = (tab: string, text: string, ariaLabel: boolean) => `
    <label class="${tab}__target">${text}
      <select id="${tab}-to"${ariaLabel ? ` aria-label="${text}"` : ""}></select>
    </label>`;

const dropZone = (tab: string, zoneClass: string, filenameClass: string, ariaLabel: string, preview = "") => `
    <div id="${tab}-drop" class="${zoneClass}" role="button" tabindex="0" aria-label="${ariaLabel}">${preview}
      <p id="${tab}-filename" class="${filenameClass}"></p>
      <p id="${tab}-hint" class="hint"></p>
    </div>`;

const progress = (tab: string) => `
    <div id="${tab}-progress" class="${tab}__progress" hidden>
      <progress id="${tab}-bar" max="100" value="0"></progress>
      <p id="${tab}-progress-label"></p>
    </div>`;

export const DOCUMENTS_VIEW = `
  <div class="docs">${targetPicker("docs", "Translate the document into", false)}${dropZone(
    "docs",
    "docs__drop",
    "docs__filename",
    "Choose or drop a document to translate",
  )}
    <input id="docs-file" type="file" hidden />
    <div class="docs__actions">
      <button id="docs-run" type="button" class="cb-btn cb-btn--primary" disabled>Translate</button>
      <button id="docs-cancel" type="button" class="cb-btn" hidden>Stop</button>
    </div>
    <p id="docs-status" aria-live="polite"></p>${progress("docs")}
    <p id="docs-error" class="error" role="alert" hidden></p>
    <div id="docs-done" class="docs__done" hidden>
      <button id="docs-save" type="button" class="cb-btn cb-btn--primary">Save the translated file</button>
      <p id="docs-done-note"></p>
    </div>
  </div>`;

export const PICTURES_VIEW = `
  <div class="pics">${targetPicker("pics", "Translate the picture into", true)}${dropZone(
    "pics",
    "pics-drop",
    "drop-filename",
    "Choose or drop a picture to translate",
    `
      <img id="pics-preview" alt="" hidden />`,
  )}
    <input id="pics-file" type="file" hidden />
    <div class="pics-actions">
      <button id="pics-run" type="button" class="cb-btn cb-btn--primary" disabled>Read and translate</button>
      <button id="pics-cancel" type="button" class="cb-btn" hidden>Stop</button>
      <p id="pics-status" aria-live="polite"></p>
    </div>
    <p id="pics-error" class="hint" role="alert" hidden></p>
    <div id="pics-rows"></div>
  </div>`;

export const PDF_VIEW = `
  <div class="pdf">${targetPicker("pdf", "Translate the PDF into", true)}${dropZone(
    "pdf",
    "pdf-drop",
    "drop-filename",
    "Choose or drop a PDF to translate",
  )}
    <input id="pdf-file" type="file" accept=".pdf,application/pdf" hidden />
    <div class="pdf-actions">
      <button id="pdf-run" type="button" class="cb-btn cb-btn--primary" disabled>Translate</button>
      <button id="pdf-cancel" type="button" class="cb-btn" hidden>Stop</button>
      <button id="pdf-save" type="button" class="cb-btn" hidden>Save the translation</button>
      <p id="pdf-status" aria-live="polite"></p>
    </div>${progress("pdf")}
    <p id="pdf-error" class="hint" role="alert" hidden></p>
    <div id="pdf-pages" hidden></div>
  </div>`;

export const BATCH_VIEW = `
  <div class="batch">${targetPicker("batch", "Translate the rows into", true)}${dropZone(
    "batch",
    "batch-drop",
    "drop-filename",
    "Add files to translate",
  )}
    <input id="batch-files" type="file" multiple hidden />
    <input id="batch-folder" type="file" multiple webkitdirectory hidden />
    <div class="batch-actions">
      <button id="batch-addfolder" type="button" class="cb-btn">Add a folder</button>
      <button id="batch-run" type="button" class="cb-btn cb-btn--primary" disabled>Translate the rows</button>
      <button id="batch-cancel" type="button" class="cb-btn" hidden>Stop</button>
      <button id="batch-saveall" type="button" class="cb-btn" hidden>Open the folder</button>
      <button id="batch-clear" type="button" class="cb-btn" hidden>Clear ready</button>
    </div>
    <p id="batch-status" aria-live="polite"></p>
    <p id="batch-error" class="hint" role="alert" hidden></p>
    <ol id="batch-list" aria-label="Rows, in order"></ol>
  </div>`;
