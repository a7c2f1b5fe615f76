#include "platform/gtk/mic_permission.hpp"

#include <memory>
#include <vector>

#include "platform/glib/glib_owner.hpp"
#include "platform/mic_policy.hpp"

namespace parlowen {

namespace {

struct AllowedHosts {
  std::vector<std::string> hosts;
};

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  // Only the microphone alone: a request that also wants the camera is the web view's to judge.
  if (!webkit_user_media_permission_is_for_audio_device(media) || webkit_user_media_permission_is_for_video_device(media)) {
    return FALSE;
  }
  const gchar* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return FALSE;
  if (!microphone_request_allowed(uri, static_cast<AllowedHosts*>(data)->hosts)) return FALSE;
  webkit_permission_request_allow(request);
  return TRUE;
}

void enable_feature(WebKitSettings* settings, const char* identifier) {
  const std::unique_ptr<WebKitFeatureList, GlibFree<webkit_feature_list_unref>> features(
      webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
}

}  // namespace

void install_microphone_permission(WebKitWebView* view, const std::string& own_host) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
#ifdef PARLOWEN_MOCK_CAPTURE_DEVICES
  // Test builds only: WebKit's stand-in microphone, for machines without one.
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
  enable_feature(settings, "MediaRecorderEnabled");
  auto* allowed = new AllowedHosts{{"localhost", "127.0.0.1", own_host}};
  g_signal_connect_data(view, "permission-request", G_CALLBACK(&on_permission_request), allowed,
                        [](gpointer data, GClosure*) { delete static_cast<AllowedHosts*>(data); }, GConnectFlags{});
}

}  // namespace parlowen
