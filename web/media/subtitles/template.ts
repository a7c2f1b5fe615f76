// The Subtitles tab's markup; outside texts (file names, cues, errors) are set by the view.
export const SUBTITLES_VIEW = `
  <div id="subs-view">
    <div class="subs-bar">
      <button id="subs-pick" type="button" class="cb-btn">Choose audio or video…</button>
      <input id="subs-file" type="file" accept="audio/*,video/*" hidden />
      <span id="subs-filename" class="subs-filename"></span>
      <label class="subs-target">Translate to <select id="subs-to"></select></label>
      <button id="subs-run" type="button" class="cb-btn cb-btn--primary" disabled>Generate</button>
      <button id="subs-cancel" type="button" class="cb-btn" hidden>Cancel</button>
    </div>
    <div id="subs-install" role="dialog" aria-label="Install the speech model" hidden>
      <p id="subs-install-copy"></p>
      <button id="subs-install-btn" type="button" class="cb-btn cb-btn--primary">Install</button>
      <button id="subs-install-cancel" type="button" class="cb-btn">Cancel</button>
      <p id="subs-install-status" aria-live="polite"></p>
    </div>
    <div id="subs-progress">
      <div class="progress-track"><div id="subs-bar"></div></div>
      <p id="subs-label"></p>
    </div>
    <p id="subs-error" role="alert" hidden></p>
    <div id="subs-empty" class="subs-empty">
      <p class="subs-empty__title">Subtitles from any video</p>
      <p class="subs-empty__note">Pick an audio or video file and Parlowen transcribes it on this machine, then optionally translates every cue. Nothing is uploaded.</p>
    </div>
    <div id="subs-cues" role="log" aria-live="polite" aria-label="Generated subtitle cues"></div>
    <div id="subs-export" hidden>
      <span id="subs-count"></span>
      <span id="subs-export-actions"></span>
      <span id="subs-saved" role="status"></span>
    </div>
  </div>`;
