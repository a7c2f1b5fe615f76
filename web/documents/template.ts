// The Documents tab's markup; its texts are set by the view.
export const DOCUMENTS_VIEW = `
  <div class="docs">
    <label class="docs__target">Translate the document into
      <select id="docs-to"></select>
    </label>
    <div id="docs-drop" class="docs__drop" role="button" tabindex="0" aria-label="Choose or drop a document to translate">
      <p id="docs-filename" class="docs__filename"></p>
      <p id="docs-hint" class="hint"></p>
    </div>
    <input id="docs-file" type="file" hidden />
    <div class="docs__actions">
      <button id="docs-run" type="button" class="cb-btn cb-btn--primary" disabled>Translate</button>
      <button id="docs-cancel" type="button" class="cb-btn" hidden>Stop</button>
    </div>
    <p id="docs-status" aria-live="polite"></p>
    <div id="docs-progress" class="docs__progress" hidden>
      <progress id="docs-bar" max="100" value="0"></progress>
      <p id="docs-progress-label"></p>
    </div>
    <p id="docs-error" class="error" role="alert" hidden></p>
    <div id="docs-done" class="docs__done" hidden>
      <button id="docs-save" type="button" class="cb-btn cb-btn--primary">Save the translated file</button>
      <p id="docs-done-note"></p>
    </div>
  </div>`;

// The Pictures tab's markup; its texts from outside are set by the view.
export const PICTURES_VIEW = `
  <div class="pics">
    <label class="pics__target">Translate the picture into
      <select id="pics-to" aria-label="Translate the picture into"></select>
    </label>
    <div id="pics-drop" class="pics-drop" role="button" tabindex="0" aria-label="Choose or drop a picture to translate">
      <img id="pics-preview" alt="" hidden />
      <p id="pics-filename" class="drop-filename"></p>
      <p id="pics-hint" class="hint"></p>
    </div>
    <input id="pics-file" type="file" hidden />
    <div class="pics-actions">
      <button id="pics-run" type="button" class="cb-btn cb-btn--primary" disabled>Read and translate</button>
      <button id="pics-cancel" type="button" class="cb-btn" hidden>Stop</button>
      <p id="pics-status" aria-live="polite"></p>
    </div>
    <p id="pics-error" class="hint" role="alert" hidden></p>
    <div id="pics-rows"></div>
  </div>`;

// The PDF tab's markup.
export const PDF_VIEW = `
  <div class="pdf">
    <label class="pdf__target">Translate the PDF into
      <select id="pdf-to" aria-label="Translate the PDF into"></select>
    </label>
    <div id="pdf-drop" class="pdf-drop" role="button" tabindex="0" aria-label="Choose or drop a PDF to translate">
      <p id="pdf-filename" class="drop-filename"></p>
      <p id="pdf-hint" class="hint"></p>
    </div>
    <input id="pdf-file" type="file" accept=".pdf,application/pdf" hidden />
    <div class="pdf-actions">
      <button id="pdf-run" type="button" class="cb-btn cb-btn--primary" disabled>Translate</button>
      <button id="pdf-cancel" type="button" class="cb-btn" hidden>Stop</button>
      <button id="pdf-save" type="button" class="cb-btn" hidden>Save the translation</button>
      <p id="pdf-status" aria-live="polite"></p>
    </div>
    <div id="pdf-progress" class="pdf__progress" hidden>
      <progress id="pdf-bar" max="100" value="0"></progress>
      <p id="pdf-progress-label"></p>
    </div>
    <p id="pdf-error" class="hint" role="alert" hidden></p>
    <div id="pdf-pages" hidden></div>
  </div>`;

// The Batch tab's markup.
export const BATCH_VIEW = `
  <div class="batch">
    <label class="batch__target">Translate the rows into
      <select id="batch-to" aria-label="Translate the rows into"></select>
    </label>
    <div id="batch-drop" class="batch-drop" role="button" tabindex="0" aria-label="Add files to translate">
      <p id="batch-filename" class="drop-filename"></p>
      <p id="batch-hint" class="hint"></p>
    </div>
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
