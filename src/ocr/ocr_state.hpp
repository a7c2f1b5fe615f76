#pragma once

#include <mutex>
#include <optional>

#include "base/runtime.hpp"
#include "platform/pictures.hpp"
#include "platform/shell.hpp"

namespace parlowen::ocr {

// The screen picture of the scan in progress. `capturing` is true from the start of a
// capture until its picker exists or it failed, so a second scan key press is ignored.
struct OcrState {
  std::mutex mutex;
  std::optional<RgbaImage> screen;  // guarded by mutex
  bool capturing = false;           // guarded by mutex
};

// What the recognition commands work with.
struct OcrContext {
  Shell& shell;
  Pictures& pictures;  // encodes the held picture, reads the chosen region
  OcrState& state;
  Runtime& runtime;  // where a capture runs, so the exit waits for it
};

}  // namespace parlowen::ocr
