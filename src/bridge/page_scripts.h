// Scripts the host puts into every page before the page's own code runs.
#pragma once

#include <string>

namespace tsl {

// `__HOST_BRIDGE__`: invoke, the callback table that events and channels
// use, and metadata naming this page's window and web view.
std::string bridge_script(const std::string& window_label, const std::string& webview_label);

// Presses on an element carrying `data-drag-region` move or maximise the
// window. Installed with the window service.
std::string drag_region_script();

// Links with target "_blank" to web, mail and phone addresses open through
// `plugin:shell|open`. For the shell service's page scripts.
std::string link_interception_script();

// `alert` and `confirm` become system message boxes through
// `plugin:dialog|message` and `plugin:dialog|confirm` (the latter answers
// with a promise). For the dialog service's page scripts.
std::string dialog_replacement_script();

}  // namespace tsl
