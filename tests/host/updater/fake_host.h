// A host for service tests: a real resource table, channels that record what
// was sent, work run inline, exit and restart requests recorded.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/context.h"
#include "core/host.h"
#include "core/service.h"

namespace tsl::testing {

// Keeps the messages in sending order and enforces the protocol: sending after the end, or ending
// twice, throws and so surfaces in the test.
class RecordingChannel : public Channel {
 public:
  void send(Json payload) override {
    if (ended) throw std::logic_error("message after end");
    messages.push_back(std::move(payload));
  }
  void end() override {
    if (ended) throw std::logic_error("channel ended twice");
    ended = true;
  }
  std::vector<Json> messages;
  bool ended = false;
};

// Everything runs on the caller's thread, so no locks are needed and a command's work is finished
// when run() returns.
class FakeHost : public Host {
 public:
  FakeHost() { context_.identity.version = "0.0.3"; }

  const AppContext& context() const override { return context_; }
  ResourceTable& resources() override { return resources_; }
  void emit(const std::string&, const Json&, const EventTarget&) override {}
  // Checks just that the argument is an object with a "channel" member. The host keeps a shared
  // reference, so a test can read the messages after the service has let go of the channel.
  std::shared_ptr<Channel> channel(const Json& arg) override {
    if (!arg.is_object() || !arg.contains("channel")) throw CommandError("invalid channel");
    auto c = std::make_shared<RecordingChannel>();
    channels.push_back(c);
    return c;
  }
  // A posted task runs at once, deeper in the stack, before the code that posted it goes on.
  void post_to_main(std::function<void()> task) override { task(); }
  void run_on_worker(std::function<void()> task) override { task(); }
  Window* window(const std::string&) override { return nullptr; }
  void request_exit(int code) override { exit_codes.push_back(code); }
  void request_restart() override { ++restarts; }
  // Throwing satisfies noreturn and keeps the test process alive. Inside a command that has not
  // answered yet, exit_now(3) surfaces as the error "exit_now(3)".
  [[noreturn]] void exit_now(int code) override { throw std::logic_error("exit_now(" + std::to_string(code) + ")"); }

  std::vector<std::shared_ptr<RecordingChannel>> channels;
  std::vector<int> exit_codes;
  int restarts = 0;

 private:
  AppContext context_;
  ResourceTable resources_;
};

// The answer a call got, if any.
struct Outcome {
  bool answered = false;
  Json value;                        // set on success
  std::optional<std::string> error;  // set on failure
};

// Writes into an Outcome owned by the caller, which has to outlive the reply.
class RecordingReply : public Reply {
 public:
  explicit RecordingReply(Outcome& out) : out_(out) {}
  void ok(Json value) override { answer().value = std::move(value); }
  // The content is dropped; a test sees that bytes were answered, not which.
  void bytes(Bytes) override { answer().value = "<bytes>"; }
  // Errors that are not strings are kept as their JSON text.
  void fail(Json error) override { answer().error = error.is_string() ? error.get<std::string>() : error.dump(); }

 private:
  // ok, bytes and fail all pass through here, so a second answer of whatever kind throws.
  Outcome& answer() {
    if (out_.answered) throw std::logic_error("answered twice");
    out_.answered = true;
    return out_;
  }
  Outcome& out_;
};

// Runs a command of the service as the bridge would: a thrown error rejects
// the call with its text.
inline Outcome invoke(Host& host, Service& service, const std::string& command, Json args = Json::object()) {
  // Lives on this stack frame while the reply refers to it, so the host must run its work inline;
  // a later answer would write to a dead object.
  Outcome out;
  Call call;
  call.service = service.name;
  call.command = command;
  call.key = "plugin:" + service.name + "|" + command;
  call.args.json = std::move(args);
  call.reply = std::make_shared<RecordingReply>(out);
  auto it = service.commands.find(command);
  // An unknown command is a mistake in the test, so it throws rather than counting as a rejection.
  if (it == service.commands.end()) throw std::logic_error("no command " + command);
  try {
    it->second.run(host, call);
  } catch (const std::exception& e) {
    // If the command had already answered before it threw, this throws "answered twice" out of
    // invoke.
    call.reply->fail(e.what());
  }
  return out;
}

}  // namespace tsl::testing
