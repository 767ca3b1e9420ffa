/*
 * Tests how a link handed to the program on its command line is accepted and passed on. The
 * matching rule and the settings reader are called directly with tables of input. The service
 * tests then follow a link from the launch arguments or from a second launch's hand-over, and look
 * at two results: the events the host recorded and the answer of get_current. Setup must run
 * before a hand-over, and each service test releases the single-instance listener at its end.
 */
#include <gtest/gtest.h>

#include "deep_link/deep_link_service.h"
#include "single_instance/single_instance_service.h"
#include "test_host.h"

namespace tsl {
namespace {

const std::vector<std::string> kSchemes{"tessolane-auth"};

TEST(DeepLinkRule, AcceptsOnlyALoneUrlOfAConfiguredScheme) {
  struct Case {
    std::vector<std::string> schemes;
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  // A match needs exactly two arguments: the program path and one URL. The result is the parsed
  // URL written out again, so its scheme is in lower case and spaces become %20, while the "CB"
  // after the slashes keeps its case. That is also why a configured "Tessolane-Auth" matches
  // nothing: the lower-case scheme is compared with it letter by letter. Port 99999 is above
  // 65535, so that URL fails to parse.
  const Case cases[] = {
      {kSchemes, {"app", "tessolane-auth://cb?token=abc"}, "tessolane-auth://cb?token=abc"},
      {kSchemes, {"app", "TESSOLANE-Auth://CB?token=abc"}, "tessolane-auth://CB?token=abc"},
      {kSchemes, {"app", "tessolane-auth://cb?token=a b#x y"}, "tessolane-auth://cb?token=a%20b#x%20y"},
      {kSchemes, {"app", "tessolane-auth:cb"}, "tessolane-auth:cb"},
      {kSchemes, {"app", "tessolane-auth://cb", "second"}, std::nullopt},
      {kSchemes, {"app"}, std::nullopt},
      {kSchemes, {}, std::nullopt},
      {kSchemes, {"tessolane-auth://cb"}, std::nullopt},  // the program path is never a link
      {kSchemes, {"app", "https://example.com/?token=abc"}, std::nullopt},
      {kSchemes, {"app", "tessolane-authx://cb"}, std::nullopt},
      {kSchemes, {"app", "tessolane-auth://cb:99999/"}, std::nullopt},  // does not parse
      {kSchemes, {"app", "cb?token=abc"}, std::nullopt},
      {{}, {"app", "tessolane-auth://cb"}, std::nullopt},
      {{"Tessolane-Auth"}, {"app", "tessolane-auth://cb"}, std::nullopt},  // compared exactly
      {{"other", "tessolane-auth"}, {"app", "tessolane-auth://cb"}, "tessolane-auth://cb"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets keep the argument borders visible in a failure message, even where an argument
    // contains spaces.
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(deep_link_match(c.schemes, c.args), c.link) << shown;
  }
}

TEST(DeepLinkSettings, ReadsDesktopSchemesAndRefusesOtherShapes) {
  // Missing settings, a missing desktop part and a missing list all mean no schemes; only a value
  // of the wrong type throws. The "mobile" part is not checked, as its list in the fourth case
  // shows.
  EXPECT_EQ(read_deep_link_schemes(Json()), std::vector<std::string>{});
  EXPECT_EQ(read_deep_link_schemes(Json::object()), std::vector<std::string>{});
  EXPECT_EQ(read_deep_link_schemes(Json::parse(R"({"desktop": {}})")), std::vector<std::string>{});
  EXPECT_EQ(read_deep_link_schemes(Json::parse(R"({"desktop": {"schemes": ["a", "b"]}, "mobile": []})")),
            (std::vector<std::string>{"a", "b"}));
  for (const char* bad : {R"([])", R"({"desktop": []})", R"({"desktop": {"schemes": "a"}})",
                          R"({"desktop": {"schemes": [1]}})"})
    EXPECT_THROW(read_deep_link_schemes(Json::parse(bad)), std::runtime_error) << bad;
}

// Keeps every answer instead of the last one, so a command that answers twice is noticed.
class RecordingReply : public Reply {
 public:
  void ok(Json value) override { answers.push_back(std::move(value)); }
  void bytes(Bytes) override { answers.push_back("bytes"); }
  void fail(Json error) override { answers.push_back({{"error", error}}); }
  std::vector<Json> answers;
};

Json get_current(Host& host, Service& service) {
  auto reply = std::make_shared<RecordingReply>();
  Call call{"plugin:deep-link|get_current", "deep-link", "get_current", {}, {}, reply};
  // Calls the handler directly, past the bridge, and expects the answer by the time it returns.
  service.commands.at("get_current").run(host, call);
  EXPECT_EQ(reply->answers.size(), 1u);
  // The expectation above does not stop the function, so an empty list is handled here rather than
  // indexed.
  return reply->answers.empty() ? Json("no answer") : reply->answers[0];
}

struct ServiceRun {
  // The host's default settings must list the scheme these tests use, since the service reads its
  // schemes only from there.
  testing::TestHost host;
  Service service;

  explicit ServiceRun(std::vector<std::string> launch_args) : service(make_deep_link_service(std::move(launch_args))) {
    // A launch link is emitted during setup, so host.emitted already holds it when the constructor
    // returns.
    service.setup(host, host.context().settings_for("deep-link"));
  }
  ~ServiceRun() {
    // The destructor body runs before the members are destroyed, so host still exists during the
    // release.
    SingleInstanceState state;
    single_instance_release(host, state);  // drops the hand-over listener
  }
  void hand_over(std::vector<std::string> args) {
    // Plays the part of a second launch: packs a working folder and the arguments as hand-over
    // data and gives them to the receiver in this same process.
    single_instance_receive(host, {kHandOverId, handover_data("/w", args)}, nullptr);
  }
};

Json event_of(const testing::TestHost::Emitted& e) { return {{"event", e.event}, {"payload", e.payload}}; }
// The payload is a list holding the one URL, not a bare string.
Json link_event(const std::string& url) { return {{"event", "deep-link://new-url"}, {"payload", {url}}}; }

TEST(DeepLinkService, LaunchLinkBecomesCurrentAndIsEmittedAtSetup) {
  ServiceRun run({"app", "Tessolane-Auth://cb?token=1"});
  ASSERT_EQ(run.host.emitted.size(), 1u);
  EXPECT_EQ(event_of(run.host.emitted[0]), link_event("tessolane-auth://cb?token=1"));
  EXPECT_EQ(get_current(run.host, run.service), Json({"tessolane-auth://cb?token=1"}));
}

TEST(DeepLinkService, WithoutALinkThereIsNoCurrentLink) {
  ServiceRun run({"app"});
  EXPECT_TRUE(run.host.emitted.empty());
  EXPECT_EQ(get_current(run.host, run.service), Json());
}

TEST(DeepLinkService, HandOversReplaceTheCurrentLinkOnlyWhenAccepted) {
  ServiceRun run({"app", "tessolane-auth://cb?token=1"});
  run.hand_over({"app", "tessolane-auth://cb?token=2"});
  run.hand_over({"app", "https://example.com/"});
  run.hand_over({"app", "tessolane-auth://cb?token=3", "extra"});
  // One event from the launch and one from token=2. The https link has a scheme that is not
  // configured and token=3 comes with an extra argument, so neither is emitted nor replaces the
  // current link.
  ASSERT_EQ(run.host.emitted.size(), 2u);
  EXPECT_EQ(event_of(run.host.emitted[1]), link_event("tessolane-auth://cb?token=2"));
  EXPECT_EQ(get_current(run.host, run.service), Json({"tessolane-auth://cb?token=2"}));
}

TEST(DeepLinkService, NoConfiguredSchemesMeansNoLinks) {
  AppContext context = testing::test_context();
  // Removes the configured schemes, so a link that is accepted in the tests above is now ignored
  // both at launch and at hand-over.
  context.service_settings = Json::object();
  testing::TestHost host(context);
  Service service = make_deep_link_service({"app", "tessolane-auth://cb"});
  service.setup(host, host.context().settings_for("deep-link"));
  single_instance_receive(host, {kHandOverId, handover_data("/w", {"app", "tessolane-auth://cb"})}, nullptr);
  EXPECT_TRUE(host.emitted.empty());
  EXPECT_EQ(get_current(host, service), Json());
  // This test needs its own context and so does not use ServiceRun; it has to do the release
  // itself.
  SingleInstanceState state;
  single_instance_release(host, state);
}

}  // namespace
}  // namespace tsl
