// The WebKit web context of the application: the application protocol served
// from the asset table, and the hook that lets WebDriver take the main view.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace tsl {

class AssetTable;

// A new context; with `automation`, WebDriver sessions are allowed.
WebKitWebContext* create_web_context(bool automation);

// Serves the custom scheme of the application origin from `assets`, marked
// secure and CORS-enabled so the page's module scripts and fetches work.
void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const AssetTable> assets);

// Answers a WebDriver session's request for a browsing context with the view
// that `main_view` returns (constructed as controlled by automation).
void answer_automation_sessions(WebKitWebContext* context, const std::string& name,
                                const std::string& version,
                                std::function<WebKitWebView*()> main_view);

}  // namespace tsl
