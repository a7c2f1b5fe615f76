// The Dub tab's markup; file names, languages and lines are set by the view as text. The
// player gets its controls from the view: markup with them builds the control panel as the
// main page is parsed, which made the window's first frame several times slower.
export const DUB_VIEW = `
  <div class="subs-bar dub-bar">
    <button id="dub-pick" type="button" class="cb-btn">Choose audio or video…</button>
    <input id="dub-file" type="file" accept="audio/*,video/*" hidden />
    <span id="dub-filename" class="hint"></span>
    <label class="dub-target">Dub into <select id="dub-to"></select></label>
    <button id="dub-run" type="button" class="cb-btn cb-btn--primary" disabled>Dub</button>
    <button id="dub-cancel" type="button" class="cb-btn" hidden>Cancel</button>
  </div>
  <p id="dub-notice" class="hint" aria-live="polite"></p>
  <div id="dub-progress" class="subs-progress" hidden>
    <progress id="dub-bar" max="100" value="0"></progress>
    <p id="dub-label"></p>
  </div>
  <p id="dub-error" class="error" role="alert" hidden></p>
  <div id="dub-empty" class="subs-empty">
    <h3>Dub any video into another language</h3>
    <p class="hint">Parlowen transcribes the speech, translates it, speaks it in a neural voice and fits every line back onto the original timeline — all on this machine. Nothing is uploaded.</p>
  </div>
  <ol id="dub-groups" class="subs-cues" role="log" aria-live="polite" aria-label="Dubbed lines"></ol>
  <div id="dub-export" class="subs-export" hidden>
    <span id="dub-count"></span>
    <audio id="dub-audio" hidden aria-label="Dubbed audio preview"></audio>
    <button id="dub-save-wav" type="button" class="cb-btn">Save .wav</button>
    <button id="dub-save-srt" type="button" class="cb-btn">Save .srt</button>
  </div>`;
