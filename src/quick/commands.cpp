#include "quick/commands.hpp"

#include "base/try.hpp"

namespace parlowen::quick {

Answer quick_hide(Shell& shell, const Args&) {
  if (!shell.has_window("quick")) return Json(nullptr);
  TRY(shell.hide("quick"));
  return Json(nullptr);
}

Answer quick_expand(Shell& shell, const Args& args) {
  const auto text = TRY(args.string("text"));
  if (shell.has_window("quick")) (void)shell.hide("quick");
  show_main_window(shell);
  shell.emit("hotkey-translate", Json(text));
  return Json(nullptr);
}

Answer read_clipboard_text(Shell& shell, const Args&) {
  return Json(TRY(shell.clipboard_text()));
}

}  // namespace parlowen::quick
