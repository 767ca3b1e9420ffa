/*
 * Drives the process service's exit and restart commands through a fake host that records what was
 * requested, so no process really ends. A valid exit is answered without an error, a bad code
 * leaves the host untouched, and a restart gets no answer.
 */
#include <gtest/gtest.h>

#include "../updater/fake_host.h"
#include "process/process_service.h"

namespace tsl::testing {
namespace {

TEST(ProcessService, ExitAsksTheEventLoopToEndWithTheCode) {
  FakeHost host;
  Service service = make_process_service();
  for (int code : {3, 0, -1}) {
    Outcome out = invoke(host, service, "exit", {{"code", code}});
    EXPECT_TRUE(out.answered && !out.error);
  }
  // The one host serves all three calls, so its list also shows that each code arrived once, in
  // order and with its sign.
  EXPECT_EQ(host.exit_codes, (std::vector<int>{3, 0, -1}));
  EXPECT_EQ(host.restarts, 0);
}

TEST(ProcessService, ExitWithABadCodeIsRefused) {
  FakeHost host;
  Service service = make_process_service();
  // 4294967296 is 2^32: cut down to 32 bits it would become 0 and pass for a successful exit, so
  // the range is checked as well as the type.
  struct Case {
    Json args;
    const char* error;
  } cases[] = {
      {Json::object(), "command exit missing required key code"},
      {{{"code", "3"}}, "invalid args `code` for command `exit`: invalid type: string, expected i32"},
      {{{"code", 1.5}}, "invalid args `code` for command `exit`: invalid type: number, expected i32"},
      {{{"code", 4294967296}}, "invalid args `code` for command `exit`: invalid value: 4294967296, expected i32"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(host, service, "exit", c.args).error.value_or(""), c.error);
  EXPECT_TRUE(host.exit_codes.empty());
}

TEST(ProcessService, RestartRequestsARelaunchAndNeverAnswers) {
  FakeHost host;
  Service service = make_process_service();
  Outcome out = invoke(host, service, "restart");
  EXPECT_FALSE(out.answered);
  EXPECT_EQ(host.restarts, 1);
  EXPECT_TRUE(host.exit_codes.empty());
}

}  // namespace
}  // namespace tsl::testing
