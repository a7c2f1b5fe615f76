#pragma once

#include "base/answer.hpp"
#include "base/args.hpp"
#include "platform/shell.hpp"

namespace parlowen::quick {

Answer quick_hide(Shell& shell, const Args& args);
// Hands the popup's text to the main window, which translates it.
Answer quick_expand(Shell& shell, const Args& args);
Answer read_clipboard_text(Shell& shell, const Args& args);

}  // namespace parlowen::quick
