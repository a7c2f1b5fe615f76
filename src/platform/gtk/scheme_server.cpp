// The pages' scheme: every request at the application's origin is answered from the
// configured assets, with the bridge script's hash among the sources the policy allows.
#include "platform/gtk/scheme_server.hpp"

#include "base/start_trace.hpp"
#include "platform/glib/glib_owner.hpp"
#include "platform/gtk/font_families.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace parlowen {

namespace {

constexpr const char* kScheme = "parlowen";

}  // namespace

void GtkShell::register_page_scheme() {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  // A secure context is needed for WebCrypto and getUserMedia.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(web_context_.get(), kScheme, &GtkShell::on_scheme_request, this, nullptr);
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve_scheme_request(request);
}

void GtkShell::serve_scheme_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  trace_start_step("serve:", path != nullptr ? path : "");
  PageInjection injection;
  injection.script_sources = {bridge_hash_};
  injection.font_installed = &font_family_installed;
  auto asset = config_.serve_asset(path, injection);
  if (!asset) {
    const GErrorOwner error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto* body = new std::string(std::move(asset->body));
  const GBytesOwner bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace parlowen
