#pragma once

#include <string>

#include "ocr/compose.hpp"
#include "ocr/ocr_state.hpp"

namespace parlowen::ocr {

// Starts a scan on the run time's pool unless a picker is open (it is focused) or a capture
// is still running (the request is ignored). Event-loop thread; never waits.
void start_capture(OcrContext context);

// The capture task's body: hide the main window, photograph the monitors, keep the picture,
// open the picker; any failure, a thrown one included, ends in report_ocr_error.
void capture_screen(OcrContext context);

void open_region_picker(OcrContext context, const PickerRect& rect);
void close_region_picker(Shell& shell);

// Ends a scan that failed: picker gone, main window back, the message sent as ocr-error.
void report_ocr_error(Shell& shell, const std::string& message);

// The picker was closed by the window manager rather than by the page: the scan ends as a
// cancel does.
void on_picker_closed(OcrContext context);

}  // namespace parlowen::ocr
