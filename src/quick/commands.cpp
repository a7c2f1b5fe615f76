#include "quick/commands.hpp"

namespace parlowen::quick {

Answer quick_hide(Shell& shell, const Args&) {
  if (!shell.has_window("quick")) return Json(nullptr);
  if (auto hidden = shell.hide("quick"); !hidden) return failure(hidden.error());
  return Json(nullptr);
}

Answer quick_expand(Shell& shell, const Args& args) {
  auto text = args.string("text");
  if (!text) return failure(text.error());
  if (shell.has_window("quick")) (void)shell.hide("quick");
  show_main_window(shell);
  shell.emit("hotkey-translate", Json(*text));
  return Json(nullptr);
}

Answer read_clipboard_text(Shell& shell, const Args&) {
  auto text = shell.clipboard_text();
  if (!text) return failure(text.error());
  return Json(*text);
}

}  // namespace parlowen::quick
