// The command bridge between the page in a web view and the host services:
// the ipc:// scheme that carries calls, the page scripts, events and channels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "core/host.h"
#include "core/service.h"

namespace tsl {

class PermissionSet;

class Bridge {
 public:
  Bridge(Host& host, ServiceList& services, PermissionSet& permissions);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the ipc scheme on the web context; once per context.
  void attach_context(WebKitWebContext* context);
  // Installs the page scripts (bridge first, then each service's scripts in
  // list order) into the view and tracks it as the page of window `label`.
  void attach_view(WebKitWebView* view, const std::string& window_label);

  void emit(const std::string& event, const Json& payload, const EventTarget& target);
  // Whether any page listens for `event` sent to `target`.
  bool listens(const std::string& event, const EventTarget& target) const;
  std::shared_ptr<Channel> channel(const Json& arg);

  struct Impl;  // defined in bridge.cpp

 private:
  std::shared_ptr<Impl> impl_;
};

// The services every host provides besides the registered ones: path, event,
// window, webview, app, resources, image, menu.
std::vector<Service> make_builtin_services();

}  // namespace tsl
