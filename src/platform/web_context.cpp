/*
 * Creates the WebKit context, answers its custom-scheme requests from the asset table and gives
 * automation sessions the application's existing view. The two registering functions work on the
 * context that create_web_context returns, and the caller owns that context. Data for the
 * callbacks lives on the heap and is freed by the destroy notifier passed along with it, so it
 * lasts as long as the registration.
 */
#include "platform/web_context.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <string>

#include "assets/app_protocol.h"
#include "assets/asset_table.h"
#include "platform/glyph_advances.h"

namespace tsl {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  // This is the heap-held shared_ptr from register_app_scheme; it is borrowed here, and it keeps
  // the table alive between requests.
  const auto& assets = *static_cast<std::shared_ptr<const AssetTable>*>(data);
  AssetResponse answer = serve_app_asset(*assets, webkit_uri_scheme_request_get_uri(request));

  // WebKit may read the stream after this function returns, so the body moves to the heap. The
  // GBytes wraps it without copying and deletes it when the last reference goes.
  auto* body = new Bytes(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<Bytes*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The length comes from the GBytes because answer.body has already been moved from.
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, answer.status,
                                        answer.status == 200 ? "OK" : "Internal Server Error");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request and the stream hold their own references to what they still need, so the ones made
  // here are dropped.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct AutomationHook {
  std::string name;
  std::string version;
  std::function<WebKitWebView*()> main_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The view is looked up when a session asks for it, so it need not exist yet when the hook is
  // registered.
  return static_cast<AutomationHook*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* hook = static_cast<AutomationHook*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, hook->name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are not found keep their zero: "2.1" gives 2, 1, 0.
  std::sscanf(hook->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session only borrows the hook, which belongs to the "automation-started" connection on the
  // context. Freeing it with a session would leave the next session a dangling pointer.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), hook);
}

}  // namespace

WebKitWebContext* create_web_context(bool automation) {
  // Before the context reads the toolkit's font settings for its web process.
  keep_glyph_advances_exact(gtk_settings_get_default());
  // The engine's own data (HSTS, storage) goes to the cache folder so that the
  // application data directory holds only the files the page writes.
  std::string base = std::string(g_get_user_cache_dir()) + "/tessolane-screenwriting/webview";
  std::string data = base + "/data", cache = base + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // The data manager can only be given at construction, hence g_object_new with the property. The
  // context takes its own reference, so ours is released afterwards.
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
  g_object_unref(manager);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const AssetTable> assets) {
  const std::string scheme(kAppScheme);
  // The new shared_ptr is the registration's own share of the table, deleted by the notifier; the
  // caller may let go of its share.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new std::shared_ptr<const AssetTable>(std::move(assets)),
      [](gpointer p) { delete static_cast<std::shared_ptr<const AssetTable>*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void answer_automation_sessions(WebKitWebContext* context, const std::string& name,
                                const std::string& version,
                                std::function<WebKitWebView*()> main_view) {
  auto* hook = new AutomationHook{name, version, std::move(main_view)};
  // The hook is deleted when the handler is disconnected or the context is destroyed.
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), hook,
                        [](gpointer data, GClosure*) { delete static_cast<AutomationHook*>(data); },
                        GConnectFlags(0));
}

}  // namespace tsl
