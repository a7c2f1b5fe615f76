#include "ocr/scan.hpp"

#include <chrono>
#include <exception>
#include <thread>

namespace parlowen::ocr {

namespace {

constexpr auto kCaptureHideDelay = std::chrono::milliseconds(200);

void end_capturing(OcrState& state) {
  std::lock_guard lock(state.mutex);
  state.capturing = false;
}

void capture_and_open_picker(OcrContext context) {
  Shell& shell = context.shell;
  if (auto visible = shell.is_visible("main"); visible && *visible) {
    (void)shell.hide("main");
    // Let the window leave the screen before it is photographed.
    std::this_thread::sleep_for(kCaptureHideDelay);
  }
  auto shots = shell.capture_monitors();
  if (!shots || shots->empty()) {
    end_capturing(context.state);
    report_ocr_error(shell, shots ? "screen capture failed: no monitors found" : "screen capture failed: " + shots.error());
    return;
  }
  auto composed = compose_monitors(*shots);
  shots->clear();
  if (!composed) {
    end_capturing(context.state);
    report_ocr_error(shell, "screen capture failed: " + composed.error());
    return;
  }
  Composition composition = std::move(*composed);
  {
    std::lock_guard lock(context.state.mutex);
    context.state.screen = std::move(composition.canvas);
  }
  shell.post([context, rect = composition.picker] {
    open_region_picker(context, rect);
    end_capturing(context.state);
  });
}

}  // namespace

void start_capture(OcrContext context) {
  if (context.shell.has_window("ocr")) {
    (void)context.shell.focus("ocr");
    return;
  }
  {
    std::lock_guard lock(context.state.mutex);
    if (context.state.capturing) return;
    context.state.capturing = true;
  }
  context.runtime.spawn([context] { capture_screen(context); });
}

void capture_screen(OcrContext context) {
  try {
    capture_and_open_picker(context);
  } catch (const std::exception& error) {
    // Out of memory, for one: the scan fails, the application goes on.
    end_capturing(context.state);
    report_ocr_error(context.shell, std::string("screen capture failed: ") + error.what());
  }
}

void open_region_picker(OcrContext context, const PickerRect& rect) {
  WindowSpec spec;
  spec.label = "ocr";
  spec.page = "ocr.html";
  spec.title = "Select a region";
  spec.position = WindowRect{rect.x, rect.y, static_cast<int>(rect.width), static_cast<int>(rect.height)};
  spec.width = static_cast<int>(rect.width);
  spec.height = static_cast<int>(rect.height);
  spec.resizable = false;
  spec.maximizable = false;
  spec.decorated = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.focused = true;
  if (auto created = context.shell.create_window(spec); !created) {
    report_ocr_error(context.shell, "could not open the region picker: " + created.error());
  }
}

void close_region_picker(Shell& shell) {
  if (shell.has_window("ocr")) (void)shell.destroy("ocr");
}

void report_ocr_error(Shell& shell, const std::string& message) {
  close_region_picker(shell);
  show_main_window(shell);
  shell.emit("ocr-error", Json(message));
}

void on_picker_closed(OcrContext context) {
  {
    std::lock_guard lock(context.state.mutex);
    context.state.screen.reset();
  }
  show_main_window(context.shell);
}

}  // namespace parlowen::ocr
