/*
 * Supplies the page scripts as text; all but the bridge script are fixed sources.
 */
#include "bridge/page_scripts.h"

#include "bridge/page_script_sources.h"
#include "core/types.h"

namespace tsl {

std::string bridge_script(const std::string& window_label, const std::string& webview_label) {
  Json metadata = {{"currentWindow", {{"label", window_label}}},
                   {"currentWebview", {{"label", webview_label}}}};
  return std::string(page_script_sources::kBridge) + "(" +
         metadata.dump(-1, ' ', true, Json::error_handler_t::replace) + ");\n";
}

std::string drag_region_script() { return page_script_sources::kDragRegion; }
std::string link_interception_script() { return page_script_sources::kLinkInterception; }
std::string dialog_replacement_script() { return page_script_sources::kDialogReplacement; }

}  // namespace tsl
