/*
 * Runs the built-in services through the real dispatcher against a fake host. Each call is
 * serialised to a JSON body, dispatched as the main window's page, and its answer captured once
 * the worker tasks have run. Effects are then read from the fakes: window actions, open resources,
 * emitted events and the listener registry. The last tests call the OS parsing and page script
 * functions directly.
 */
#include <gtest/gtest.h>

#include "bridge/answer.h"
#include "bridge/bridge.h"
#include "bridge/builtin_services.h"
#include "bridge/dispatch.h"
#include "bridge/events.h"
#include "bridge/page_scripts.h"
#include "fake_host.h"
#include "os/os_info.h"
#include "os/os_service.h"
#include "permissions/permission_set.h"

namespace tsl {
namespace {

using testing::FakeHost;
using testing::FakeWindow;

// Resource with no content of its own, enough to occupy an id in the host's table.
struct TestResource : Resource {};

class BuiltinServices : public ::testing::Test {
 protected:
  // The built-in services have to be added before the listener commands, because those are
  // attached to the "event" service that find() returns. The OS service is not among the built-in
  // ones and is added separately.
  void SetUp() override {
    for (auto& s : make_builtin_services()) services_.add(std::move(s));
    services_.add(make_os_service());
    add_listener_commands(*services_.find("event"), registry_);
    host_.windows["main"] = std::make_unique<FakeWindow>("main");
    host_.windows["second"] = std::make_unique<FakeWindow>("second");
  }

  // Sends one command as the main window and returns its answer. The page id matters for commands
  // that tie state to a page, such as event listeners.
  Answer call(const std::string& key, Json args = Json::object(), std::uint64_t page = 1) {
    std::optional<Answer> answer;
    // The callback writes to a local variable, so a command has to answer before this function
    // returns.
    auto reply = std::make_shared<OnceReply>([&](Answer a) { answer = std::move(a); });
    std::string body = args.dump();
    dispatch(host_, services_, *permissions_,
             {key, {"main", "main", kApplicationOrigin, page},
              {{"content-type", "application/json"}}, Bytes(body.begin(), body.end())},
             reply);
    // Commands marked for the worker pool are merely queued by dispatch; draining runs them here,
    // on the test's own thread.
    FakeHost::drain(host_.worker_tasks);
    EXPECT_TRUE(answer) << key;
    // A missing answer has already failed the expectation above; the default value lets the test
    // go on without reading an empty optional.
    return answer.value_or(Answer{});
  }
  // The label must be one of the windows made in SetUp, since the map's entry is dereferenced at
  // once.
  std::vector<std::string>& actions(const std::string& label) {
    return host_.windows[label]->actions;
  }

  FakeHost host_;
  ServiceList services_;
  EventRegistry registry_;
  std::shared_ptr<PermissionSet> permissions_ = make_permission_set("/nonexistent/app");
};

// The order counts too: a later test picks the window service by its index.
TEST_F(BuiltinServices, ProvidesTheEightServices) {
  std::vector<std::string> names;
  for (const auto& s : make_builtin_services()) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu"}));
}

TEST_F(BuiltinServices, AppAnswersItsIdentity) {
  EXPECT_EQ(call("plugin:app|version").value, "0.0.3");
  EXPECT_EQ(call("plugin:app|name").value, "Tessolane Screenwriting");
  EXPECT_EQ(call("plugin:app|identifier").value, "tessolane-screenwriting");
  Answer framework = call("plugin:app|framework_version");
  ASSERT_EQ(framework.kind, Answer::Kind::Json);
  // Compared with the function rather than a literal, so a version change does not break the test;
  // the next line still requires something with a dot in it.
  EXPECT_EQ(framework.value, framework_version());
  EXPECT_NE(framework_version().find('.'), std::string::npos);
}

// A missing label and a null one both mean the calling window, here "main"; a string selects
// another window.
TEST_F(BuiltinServices, WindowCommandsActOnTheNamedOrCallingWindow) {
  call("plugin:window|minimize");
  call("plugin:window|toggle_maximize", {{"label", "second"}});
  call("plugin:window|start_dragging");
  // Recorded under the same action name as the plain toggle, hence "toggle_maximize" in the list
  // for "main".
  call("plugin:window|internal_toggle_maximize");
  call("plugin:window|close", {{"label", nullptr}});
  EXPECT_EQ(actions("main"), (std::vector<std::string>{"minimize", "start_dragging",
                                                       "toggle_maximize", "close"}));
  EXPECT_EQ(actions("second"), std::vector<std::string>{"toggle_maximize"});

  Answer unknown = call("plugin:window|close", {{"label", "nope"}});
  EXPECT_EQ(unknown.kind, Answer::Kind::Error);
  EXPECT_EQ(unknown.value, "window not found");
  EXPECT_EQ(call("plugin:window|minimize", {{"label", 3}}).value,
            "invalid args `label` for command `minimize`: invalid type: number, expected a string");
  // Still the four actions from above: neither the unknown label nor the wrongly typed one reached
  // a window.
  EXPECT_EQ(actions("main").size(), 4u);
}

TEST_F(BuiltinServices, ResourcesClose) {
  ResourceId rid = host_.resources().add(std::make_shared<TestResource>());
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}).kind, Answer::Kind::Json);
  EXPECT_FALSE(host_.resources().get<TestResource>(rid));
  // The id was released by the first close, so closing it again is an error and not a silent
  // success.
  Answer again = call("plugin:resources|close", {{"rid", rid}});
  EXPECT_EQ(again.kind, Answer::Kind::Error);
}

TEST_F(BuiltinServices, EventListenUnlistenAndEmit) {
  // Listens as page 7 with callback 5; both numbers must come back in the delivery, and the answer
  // is the event id that unlisten needs.
  Answer id = call("plugin:event|listen",
                   {{"event", "deep-link://new-url"}, {"target", {{"kind", "Any"}}}, {"handler", 5}}, 7);
  ASSERT_EQ(id.kind, Answer::Kind::Json);
  auto deliveries = registry_.deliveries("deep-link://new-url", EventTarget{});
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].page, 7u);
  EXPECT_EQ(deliveries[0].handler, 5u);
  EXPECT_EQ(Json(deliveries[0].event_id), id.value);

  // Another page cannot remove it; its own page can.
  call("plugin:event|unlisten", {{"event", "deep-link://new-url"}, {"eventId", id.value}}, 8);
  // Page 8 gave the right event name and id, yet the listener stays, because it belongs to page 7.
  EXPECT_EQ(registry_.deliveries("deep-link://new-url", {}).size(), 1u);
  call("plugin:event|unlisten", {{"event", "deep-link://new-url"}, {"eventId", id.value}}, 7);
  EXPECT_TRUE(registry_.deliveries("deep-link://new-url", {}).empty());

  // The space and the "!" make the name invalid.
  Answer bad = call("plugin:event|listen", {{"event", "bad name!"}, {"handler", 1}});
  EXPECT_EQ(bad.kind, Answer::Kind::Error);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `event` for command `listen`: "));
  // A "Window" target without a label is incomplete and is refused.
  Answer bad_target =
      call("plugin:event|listen", {{"event", "x"}, {"target", {{"kind", "Window"}}}, {"handler", 1}});
  EXPECT_TRUE(bad_target.value.get<std::string>().starts_with("invalid args `target` for command `listen`: "));

  // The payload {1, 2} becomes a JSON array, because its elements are not key and value pairs.
  call("plugin:event|emit", {{"event", "a/b"}, {"payload", {1, 2}}});
  call("plugin:event|emit_to",
       {{"target", "main"}, {"event", "c:d"}, {"payload", "p"}});
  ASSERT_EQ(host_.emitted.size(), 2u);
  EXPECT_EQ(host_.emitted[0].event, "a/b");
  EXPECT_EQ(host_.emitted[0].payload, Json({1, 2}));
  EXPECT_EQ(host_.emitted[0].target.kind, EventTarget::Kind::Any);
  // A bare string as target is read as a label of unspecified kind, unlike plain emit, which
  // targets Any.
  EXPECT_EQ(host_.emitted[1].target.kind, EventTarget::Kind::AnyLabel);
  EXPECT_EQ(host_.emitted[1].target.label, "main");
}

// The literals hold for x86-64 Linux, so the test passes on that platform alone. Values that vary
// by machine are compared with the function itself or checked loosely.
TEST_F(BuiltinServices, OsAnswersThisPlatform) {
  EXPECT_EQ(call("plugin:os|platform").value, "linux");
  EXPECT_EQ(call("plugin:os|os_type").value, "linux");
  EXPECT_EQ(call("plugin:os|family").value, "unix");
  EXPECT_EQ(call("plugin:os|exe_extension").value, "");
  EXPECT_EQ(call("plugin:os|arch").value, "x86_64");
  EXPECT_EQ(call("plugin:os|hostname").value, hostname());
  EXPECT_FALSE(call("plugin:os|version").value.get<std::string>().empty());
  // The locale depends on the environment and may be absent, so the test requires just a
  // successful answer.
  EXPECT_EQ(call("plugin:os|locale").kind, Answer::Kind::Json);

  const Service* os = services_.find("os");
  ASSERT_EQ(os->page_scripts.size(), 1u);
  EXPECT_NE(os->page_scripts[0].find("__HOST_OS_INFO__"), std::string::npos);
  EXPECT_NE(os->page_scripts[0].find(R"("platform":"linux")"), std::string::npos);
  // In the raw literal "\n" is a backslash and an "n": the script must contain the escaped form,
  // not a real line break.
  EXPECT_NE(os->page_scripts[0].find(R"("eol":"\n")"), std::string::npos);
}

// Quotes around the version are optional. For locales, the charset after "." and the modifier
// after "@" are cut and "_" becomes "-", so "de_DE@euro" gives "de-DE". "C" and "POSIX" name no
// language and give nothing.
TEST(OsInfo, ParsesVersionAndLocale) {
  EXPECT_EQ(os_release_version("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(os_release_version("VERSION_ID=24.04"), "24.04");
  EXPECT_EQ(os_release_version("NAME=Arch"), std::nullopt);
  EXPECT_EQ(locale_tag("en_US.UTF-8"), "en-US");
  EXPECT_EQ(locale_tag("de_DE@euro"), "de-DE");
  EXPECT_EQ(locale_tag("C.UTF-8"), std::nullopt);
  EXPECT_EQ(locale_tag("POSIX"), std::nullopt);
}

TEST(PageScripts, BridgeCarriesThePageLabels) {
  // The quote inside the second label shows that labels are escaped as JSON; unescaped, it would
  // end the string early and break the script.
  std::string script = bridge_script("main", "main\"x");
  EXPECT_NE(script.find("__HOST_BRIDGE__"), std::string::npos);
  EXPECT_NE(script.find(R"({"currentWindow":{"label":"main"},"currentWebview":{"label":"main\"x"}})"),
            std::string::npos);
  // Taken by position, which relies on the order of the built-in services; the assertion on the
  // name catches a reordering.
  const Service window = make_builtin_services()[2];
  ASSERT_EQ(window.name, "window");
  EXPECT_EQ(window.page_scripts, std::vector<std::string>{drag_region_script()});
}

}  // namespace
}  // namespace tsl
