// The compiled-in application context: identity, window settings, service
// settings, the embedded asset table and the permission set. Built once by
// generate_context and read-only afterwards (but for the permission set's
// run-time allowed paths).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "core/types.h"

namespace tsl {

class AssetTable;
class PermissionSet;

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string main_binary_name;
  std::string description;
  std::string authors;
  std::string package_name;
};

struct WindowSettings {
  std::string label;
  std::string url;  // start page, relative to the application origin
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop_enabled = true;  // host handling of dropped files
  bool shadow = true;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowSettings> windows;
  Json service_settings = Json::object();  // keyed by service name
  std::shared_ptr<const AssetTable> assets;
  std::shared_ptr<PermissionSet> permissions;
  Bytes default_icon_rgba;  // 512 x 512, four bytes a pixel

  // The JSON value stored under a service's name, or null.
  Json settings_for(const std::string& service) const {
    auto it = service_settings.find(service);
    return it == service_settings.end() ? Json() : *it;
  }
};

// Pure construction from compiled-in data and the executable's build
// settings.
AppContext generate_context(const BuildSettings& build);

}  // namespace tsl
