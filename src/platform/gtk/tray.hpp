#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/glib/gobject_ref.hpp"
#include "platform/shell.hpp"

namespace parlowen {

// The tray icon through Ayatana AppIndicator, its menu a GTK menu. Event-loop thread only.
class AyatanaTray {
 public:
  static Result<std::unique_ptr<AyatanaTray>> create(const TraySpec& config,
                                                      std::function<void(std::string_view)> on_item);
  ~AyatanaTray();
  AyatanaTray(const AyatanaTray&) = delete;
  AyatanaTray& operator=(const AyatanaTray&) = delete;

 private:
  AyatanaTray() = default;
  struct Item;
  // Declared first, gone last: the menu's items call back into these.
  std::function<void(std::string_view)> on_item_;
  std::vector<std::unique_ptr<Item>> items_;
  GObjectRef<GObject> menu_;
  GObjectRef<GObject> indicator_;
};

}  // namespace parlowen
