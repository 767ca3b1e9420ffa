#include "bridge/bridge.h"

#include "permissions/permission_set.h"

namespace tsl {

struct Bridge::Impl {
  Host& host;
  ServiceList& services;
  PermissionSet& permissions;
};

Bridge::Bridge(Host& host, ServiceList& services, PermissionSet& permissions)
    : impl_(std::make_unique<Impl>(Impl{host, services, permissions})) {}

Bridge::~Bridge() = default;

void Bridge::attach_context(WebKitWebContext*) {}
void Bridge::attach_view(WebKitWebView*, const std::string&) {}
void Bridge::emit(const std::string&, const Json&, const EventTarget&) {}
std::shared_ptr<Channel> Bridge::channel(const Json&) { return nullptr; }

std::vector<Service> make_builtin_services() {
  std::vector<Service> out;
  for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
    Service s;
    s.name = name;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tsl
