// A host for tests of the single-instance and deep-link services: records
// what the services emit and runs posted tasks at once.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/context.h"
#include "core/host.h"

namespace tsl::testing {

// The schemes listed here are the ones the deep-link service accepts, and the identifier is the
// prefix of the lock, socket and fallback folder names the tests expect.
inline AppContext test_context() {
  AppContext context;
  context.identity.identifier = "tessolane-screenwriting";
  context.service_settings = {{"deep-link", {{"desktop", {{"schemes", {"tessolane-auth"}}}}}}};
  return context;
}

class TestHost : public Host {
 public:
  struct Emitted {
    std::string event;
    Json payload;
  };

  explicit TestHost(AppContext context = test_context()) : context_(std::move(context)) {}

  const AppContext& context() const override { return context_; }
  ResourceTable& resources() override { return resources_; }
  void emit(const std::string& event, const Json& payload, const EventTarget&) override {
    // Recorded before the hook runs, so on_emit already finds the event in `emitted`. The
    // reference it gets is valid only until another emit makes the vector grow.
    emitted.push_back({event, payload});
    if (on_emit) on_emit(emitted.back());
  }
  std::shared_ptr<Channel> channel(const Json&) override { throw std::logic_error("no channels here"); }
  // The task runs inside the call, before post_to_main returns, so its effects can be checked
  // right after.
  void post_to_main(std::function<void()> task) override { task(); }
  void run_on_worker(std::function<void()> task) override { task(); }
  Window* window(const std::string&) override { return nullptr; }
  void request_exit(int) override {}
  void request_restart() override {}
  // It must not return, and ending the process would end the test run. The hook sees the code
  // first, then the exception unwinds through the service to the test.
  [[noreturn]] void exit_now(int code) override {
    if (on_exit_now) on_exit_now(code);
    throw std::logic_error("exit_now reached in a test");
  }

  std::vector<Emitted> emitted;
  std::function<void(const Emitted&)> on_emit;
  std::function<void(int)> on_exit_now;

 private:
  AppContext context_;
  ResourceTable resources_;
};

}  // namespace tsl::testing
