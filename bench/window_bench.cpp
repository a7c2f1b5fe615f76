// A window for the benchmarks in bench/main-speed.mjs, measured from inside its page.
//   window_bench main <script.js> [argument]   the whole host on the GTK shell with the
//                                              embedded pages, as build/parlowen runs them
//   window_bench bare <script.js> [argument]   a bare WebKitGTK window of the same size
//                                              showing a trivial page
// Once the window's page commits, the script (the body of an async function that sees the
// argument text as `argument`) runs in it; what it resolves to is printed as one line on
// stdout and the process ends once its stdin is closed.
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/embedded_assets.hpp"
#include "app/run_app.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace {

// Same size as the main window, so both paint the same area.
constexpr int kWidth = 980;
constexpr int kHeight = 680;

// The trivial page marks its first paint the way the main page does.
constexpr const char* kBarePage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Parlowen</title></head>"
    "<body><p>A bare web view.</p><script>"
    "requestAnimationFrame(() => setTimeout(() => performance.mark(\"parlowen:first-paint\")));"
    "</script></body></html>";

struct Bench {
  std::string script;
  std::string argument;
  std::string page_prefix;  // the page the script runs in
  bool started = false;
};

Bench bench;

void finish(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // A caller that wants to look at the processes first holds stdin open until it is done.
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  // The host's loop never returns; the engine daemon ends when its pipe closes.
  _exit(0);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::string message = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    finish("{\"error\":\"" + message + "\"}");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::string line = text != nullptr ? text : "null";
  g_free(text);
  g_object_unref(value);
  finish(line);
}

void run_script(WebKitWebView* view) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "argument", "s", bench.argument.c_str());
  webkit_web_view_call_async_javascript_function(view, bench.script.c_str(), -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, &on_script_done, nullptr);
}

// Every web view's load-changed passes here; the first commit of the measured page starts
// the script.
gboolean on_load_changed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (bench.started || count < 2) return TRUE;
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  if (static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1])) != WEBKIT_LOAD_COMMITTED) return TRUE;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || std::string(uri).rfind(bench.page_prefix, 0) != 0) return TRUE;
  bench.started = true;
  run_script(view);
  return TRUE;
}

void hook_page_loads() {
  gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, &on_load_changed, nullptr,
                             nullptr);
  g_type_class_unref(view_class);
}

int run_bare() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "window_bench: cannot open the display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Parlowen");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kBarePage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::string(argv[1]) != "main" && std::string(argv[1]) != "bare")) {
    std::fprintf(stderr, "usage: window_bench main|bare <script.js> [argument]\n");
    return 2;
  }
  std::ifstream file(argv[2]);
  if (!file) {
    std::fprintf(stderr, "window_bench: cannot read %s\n", argv[2]);
    return 2;
  }
  std::ostringstream text;
  text << file.rdbuf();
  bench.script = text.str();
  bench.argument = argc > 3 ? argv[3] : "";
  hook_page_loads();

  if (std::string(argv[1]) == "bare") {
    bench.page_prefix = "about:blank";
    return run_bare();
  }
  bench.page_prefix = "parlowen://localhost/index.html";
  std::signal(SIGPIPE, SIG_IGN);
  return parlowen::run_app(&parlowen::GtkShell::create, parlowen::embedded_assets());
}
