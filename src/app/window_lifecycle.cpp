#include "app/window_lifecycle.hpp"

namespace parlowen {

EventOutcome hide_on_close(Shell& shell, std::string_view label, WindowEvent event) {
  if (event != WindowEvent::CloseRequested) return EventOutcome::Proceed;
  if (label != "main" && label != "quick") return EventOutcome::Proceed;
  // A failed request leaves the window as it is; the close is cancelled either way. Hidden, the
  // main window comes back only through the tray: where no tray icon can be seen it is
  // minimised instead, so the desktop's window list still reaches it. The popup comes back
  // with its hotkey.
  if (label == "main" && !shell.tray_shown()) {
    (void)shell.minimize(label);
  } else {
    (void)shell.hide(label);
  }
  return EventOutcome::PreventDefault;
}

}  // namespace parlowen
