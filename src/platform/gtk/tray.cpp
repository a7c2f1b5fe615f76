#include "platform/gtk/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include "base/try.hpp"
#include "platform/glib/glib_owner.hpp"
#include "platform/pictures/picture_codec.hpp"

namespace parlowen {

namespace {

// The icon is handed over as a file; it is written once per user and rewritten on each start.
Result<std::string> write_icon(const RgbaImage& icon) {
  auto png = pictures::encode_png(icon);
  if (!png) return failure("could not encode the tray icon: " + png.error());
  const gchar* runtime = g_get_user_runtime_dir();
  const GCharOwner folder(g_build_filename(runtime, "parlowen", nullptr));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string name = "tray-icon-" + std::to_string(getpid()) + ".png";
  const GCharOwner path(g_build_filename(folder.get(), name.c_str(), nullptr));
  GError* raw_error = nullptr;
  const bool written = g_file_set_contents(path.get(), png->data(), static_cast<gssize>(png->size()), &raw_error);
  const GErrorOwner error(raw_error);
  if (!written) return failure("could not write the tray icon: " + std::string(error->message));
  return std::string(path.get());
}

}  // namespace

struct AyatanaTray::Item {
  AyatanaTray* tray;
  std::string id;
};

Result<std::unique_ptr<AyatanaTray>> AyatanaTray::create(const TraySpec& config,
                                                          std::function<void(std::string_view)> on_item) {
  std::unique_ptr<AyatanaTray> tray(new AyatanaTray());
  tray->on_item_ = std::move(on_item);

  GtkWidget* menu = gtk_menu_new();
  tray->menu_ = GObjectRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(menu)));
  for (const auto& entry : config.items) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    if (item == nullptr) return failure("could not create the menu item " + entry.id);
    auto data = std::make_unique<Item>(Item{tray.get(), entry.id});
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer raw) {
                       auto* clicked = static_cast<Item*>(raw);
                       clicked->tray->on_item_(clicked->id);
                     }),
                     data.get());
    tray->items_.push_back(std::move(data));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }

  std::string icon_path;
  if (!config.icon.pixels.empty()) {
    icon_path = TRY(write_icon(config.icon));
  }
  AppIndicator* indicator =
      app_indicator_new(config.id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return failure("could not create the tray icon");
  tray->indicator_ = GObjectRef<GObject>::adopt(G_OBJECT(indicator));
  app_indicator_set_title(indicator, config.tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

AyatanaTray::~AyatanaTray() = default;

}  // namespace parlowen
