/*
 * Assembles the AppContext the host starts from, joining fixed application values with those
 * compiled into the build. The identity is filled first because the main window takes its title
 * from it; service settings, icon, assets and permissions follow.
 */
#include "config/context.h"

#include "assets/asset_table.h"
#include "assets/embedded_assets.h"
#include "config/default_icon.h"
#include "core/paths.h"
#include "permissions/permission_set.h"

namespace tsl {

namespace {

// The page is loaded from index.html, and the window opens at 1400 by 800 and can shrink to 800 by
// 500.
WindowSettings main_window_settings(const AppIdentity& identity) {
  WindowSettings w;
  w.label = "main";
  w.url = "index.html";
  w.title = identity.product_name;
  w.width = 1400;
  w.height = 800;
  w.min_width = 800;
  w.min_height = 500;
  w.decorations = false;  // the page draws its own title bar
  w.resizable = true;
  w.drag_drop_enabled = false;  // drops belong to the page
  return w;
}

// Builds one JSON object keyed by service name. The build's string views are copied into strings,
// so the settings do not depend on the memory behind them.
Json service_settings(const BuildSettings& build) {
  Json updater = {
      {"endpoints", Json::array({"https://" + std::string(build.update_host) +
                                 "/updater/{{target}}/{{current_version}}"})},
      {"pubkey", std::string(build.updater_pubkey)},
  };
  // With no extra authorities the key is left out altogether, not set to an empty text.
  if (!build.updater_trusted_authorities.empty())
    updater["trustedAuthorities"] = std::string(build.updater_trusted_authorities);
  Json deep_link = {{"desktop", {{"schemes", Json::array({"tessolane-auth"})}}}};
  Json settings = Json::object();
  settings["updater"] = std::move(updater);
  settings["deep-link"] = std::move(deep_link);
  return settings;
}

}  // namespace

AppContext generate_context(const BuildSettings& build) {
  AppContext context;
  context.identity = AppIdentity{
      .product_name = "Tessolane Screenwriting",
      .version = std::string(build.version),
      .identifier = "tessolane-screenwriting",
      .main_binary_name = "tessolane-screenwriting",
      .description = "Screenwriting Software",
      .authors = std::string(build.authors),
      .package_name = "tessolane_screenwriting",
  };
  context.windows = {main_window_settings(context.identity)};
  context.service_settings = service_settings(build);
  context.default_icon_rgba = make_default_icon();
  // Held as shared and const, so holders of the context can share one table without changing it.
  context.assets = std::make_shared<const AssetTable>(embedded_assets());
  context.permissions = make_permission_set(app_data_dir());
  return context;
}

}  // namespace tsl
