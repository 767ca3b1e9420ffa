/*
 * Tests two separate sets of rules. The exit cases follow a stop request through the code on its
 * event, the code of the loop and the end of the process. The service tests check the order and
 * replacement of list entries, then the assembled list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/exit_rules.h"
#include "app/service_list.h"
#include "core/service.h"

namespace {

using tsl::StopReason;

TEST(ExitRules, CodesFromStopToProcessEnd) {
  struct Case {
    tsl::StopRequest stop;
    // Needed beside the loop code: the last two cases both stop with 2147483647, and just this
    // mark tells a relaunch from an exit request.
    bool relaunch_marked;
    // Empty means that the event carries no code, which is not the same as a code of 0.
    std::optional<int> event_code;
    int loop_code;
    bool relaunch;
    int process_code;
  };
  const Case cases[] = {
      // the window closed: no code on the event, 0 everywhere
      {{StopReason::WindowClosed, 0}, false, std::nullopt, 0, false, 0},
      // a termination signal ends the run the same way
      {{StopReason::Quit, 0}, false, std::nullopt, 0, false, 0},
      // the page asked for a code: it is the process's code
      {{StopReason::ExitRequested, 3}, false, 3, 3, false, 3},
      {{StopReason::ExitRequested, 0}, false, 0, 0, false, 0},
      {{StopReason::ExitRequested, -1}, false, -1, -1, false, -1},
      // relaunch: the loop stops with the largest int, the process with 0
      {{StopReason::RelaunchRequested, 0}, true, 2147483647, 2147483647, true, 0},
      // the same number asked for by an exit request is no relaunch
      {{StopReason::ExitRequested, 2147483647}, false, 2147483647, 2147483647, false, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "reason " << static_cast<int>(c.stop.reason) << " code "
                                    << c.stop.code);
    EXPECT_EQ(tsl::exit_requested_code(c.stop), c.event_code);
    int loop_code = tsl::loop_exit_code(c.stop);
    EXPECT_EQ(loop_code, c.loop_code);
    // Takes the computed loop code, not the expected one, so the two functions are tested as a
    // chain.
    auto end = tsl::process_end(loop_code, c.relaunch_marked);
    EXPECT_EQ(end.relaunch, c.relaunch);
    EXPECT_EQ(end.code, c.process_code);
  }
}

std::vector<std::string> names(const tsl::ServiceList& list) {
  std::vector<std::string> out;
  for (const auto& service : list.items()) out.push_back(service.name);
  return out;
}

TEST(ServiceList, RegisteringANameAgainReplacesAndMovesItToTheEnd) {
  tsl::ServiceList list;
  auto service = [](const char* name, const char* script) {
    tsl::Service s;
    s.name = name;
    s.page_scripts = {script};
    return s;
  };
  list.add(service("a", "first a"));
  list.add(service("b", "b"));
  list.add(service("c", "c"));
  list.add(service("a", "second a"));
  EXPECT_EQ(names(list), (std::vector<std::string>{"b", "c", "a"}));
  // An assertion, because the next line dereferences the result.
  ASSERT_NE(list.find("a"), nullptr);
  EXPECT_EQ(list.find("a")->page_scripts, std::vector<std::string>{"second a"});
  EXPECT_EQ(list.find("d"), nullptr);
}

TEST(ServiceList, HostServicesInTheirFixedOrderThenTheBuiltIns) {
  auto list = tsl::assemble_services();
  auto all = names(list);
  // Must stop the test on failure, since begin() + 10 below would pass the end of a shorter list.
  ASSERT_GE(all.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 10),
            (std::vector<std::string>{"process", "updater", "single-instance", "os", "fs", "shell",
                                      "dialog", "store", "deep-link", "spell"}));
  // Sorted because the order of the built-ins is left open; a missing, extra or duplicate name
  // still fails.
  std::vector<std::string> builtins(all.begin() + 10, all.end());
  std::sort(builtins.begin(), builtins.end());
  EXPECT_EQ(builtins, (std::vector<std::string>{"app", "event", "image", "menu", "path",
                                                "resources", "webview", "window"}));
}

}  // namespace
