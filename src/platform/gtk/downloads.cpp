#include "platform/gtk/downloads.hpp"

#include <cstdio>
#include <filesystem>

#include "platform/download_name.hpp"
#include "platform/glib/glib_owner.hpp"

namespace parlowen {

namespace {

// Kept on the download: the name the page suggested, and whether it failed ("finished" follows "failed").
constexpr const char* kSuggestedKey = "parlowen-suggested";
constexpr const char* kFailedKey = "parlowen-failed";

std::filesystem::path downloads_folder() {
  const gchar* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (special != nullptr && *special != '\0') return special;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::filesystem::path folder = downloads_folder();
  // A folder that cannot be made fails the download itself, which reports it below.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  g_object_set_data_full(G_OBJECT(download), kSuggestedKey, g_strdup(suggested != nullptr ? suggested : ""), g_free);
  std::filesystem::path target = download_path(folder, suggested != nullptr ? suggested : "");
  GError* raw_failure = nullptr;
  GCharOwner uri(g_filename_to_uri(target.c_str(), nullptr, &raw_failure));
  GErrorOwner failure(raw_failure);
  if (!uri) {
    std::fprintf(stderr, "parlowen: cannot save the download as %s: %s\n", target.c_str(),
                 failure ? failure->message : "unknown error");
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  const gchar* destination = webkit_download_get_destination(download);
  std::fprintf(stderr, "parlowen: download to %s failed: %s\n", destination != nullptr ? destination : "?",
               error != nullptr ? error->message : "unknown error");
}

void on_finished(WebKitDownload* download, gpointer data) {
  if (g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr) return;
  const gchar* destination = webkit_download_get_destination(download);
  if (destination == nullptr) return;
  const GCharOwner path(g_filename_from_uri(destination, nullptr, nullptr));
  if (!path) return;
  const auto* suggested = static_cast<const gchar*>(g_object_get_data(G_OBJECT(download), kSuggestedKey));
  static_cast<Shell*>(data)->emit("download-saved", Json{{"name", suggested != nullptr ? suggested : ""}, {"path", path.get()}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer shell) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), shell);
}

}  // namespace

void save_downloads_in_user_folder(WebKitWebContext* context, Shell& shell) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), &shell);
}

}  // namespace parlowen
