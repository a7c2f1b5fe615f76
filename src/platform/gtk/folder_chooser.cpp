#include "platform/gtk/folder_chooser.hpp"

#include <memory>
#include <utility>

#include "platform/glib/glib_owner.hpp"
#include "platform/glib/gobject_ref.hpp"

namespace parlowen {

namespace {

// A script world of its own, so a page can neither see nor forge what it reports.
constexpr const char* kWorld = "parlowen-chooser";
constexpr const char* kHandler = "parlowen-chooser";

// A file input's chooser opens right after its click has been dispatched; the message sent
// during the dispatch reaches the host before the request for the chooser does.
constexpr const char* kReportClicks = R"(addEventListener("click", (event) => {
  const input = event.target;
  if (input instanceof HTMLInputElement && input.type === "file") {
    window.webkit.messageHandlers["parlowen-chooser"].postMessage(input.hasAttribute("webkitdirectory"));
  }
}, true);)";

struct ChooserState {
  bool next_is_folder = false;
};

using UserScriptOwner = std::unique_ptr<WebKitUserScript, GlibFree<webkit_user_script_unref>>;

gboolean on_click_reported(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  static_cast<ChooserState*>(data)->next_is_folder = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  const auto answer = GObjectRef<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

void on_folder_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto request = GObjectRef<WebKitFileChooserRequest>::adopt(static_cast<WebKitFileChooserRequest*>(data));
  const auto owned = GObjectRef<GtkNativeDialog>::adopt(dialog);
  const GCharOwner folder(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
  if (folder) {
    const gchar* chosen[] = {folder.get(), nullptr};
    webkit_file_chooser_request_select_files(request.get(), chosen);
  } else {
    webkit_file_chooser_request_cancel(request.get());
  }
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  auto* state = static_cast<ChooserState*>(data);
  const bool folder = std::exchange(state->next_is_folder, false);
  if (!folder) return FALSE;  // WebKit's own chooser
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Select a Folder", gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The dialog and the request are both let go once the user has answered.
  g_signal_connect(dialog, "response", G_CALLBACK(&on_folder_chosen), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

}  // namespace

void answer_folder_inputs(WebKitWebView* view, WebKitUserContentManager* content) {
  // Kept by the content manager, which the view holds on to: it outlives both handlers' calls.
  auto* state = new ChooserState();
  g_object_set_data_full(G_OBJECT(content), "parlowen-chooser-state", state,
                         [](gpointer data) { delete static_cast<ChooserState*>(data); });
  const UserScriptOwner script(webkit_user_script_new_for_world(kReportClicks, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                                 nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  g_signal_connect(content, "script-message-with-reply-received::parlowen-chooser", G_CALLBACK(&on_click_reported), state);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(&on_run_file_chooser), state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kWorld);
}

}  // namespace parlowen
