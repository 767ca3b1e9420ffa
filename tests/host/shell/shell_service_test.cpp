/*
 * Tests which addresses the shell service's open command hands to the desktop and which it
 * refuses. The service is built around a recording opener, so nothing is launched: an accepted
 * address lands in a shared list, and a preset failure text comes back as the command's error. A
 * separate test compares the hand-written address check with the regular expression it stands for,
 * over thousands of short texts.
 */
#include <gtest/gtest.h>

#include <regex>

#include "shell/shell_service.h"
#include "stores/test_host.h"

namespace tsl {
namespace {

// Kept at namespace scope, where the plain function record_open can reach them. They outlive a
// single test, so the fixture resets both in SetUp.
std::vector<std::string> opened;
std::optional<std::string> launch_failure;

// An empty result means that the launch succeeded; a text is the reason it failed. The address is
// recorded in both cases.
std::optional<std::string> record_open(const std::string& uri) {
  opened.push_back(uri);
  return launch_failure;
}

class ShellServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opened.clear();
    launch_failure.reset();
  }
  test::TestHost host;
  Service service = make_shell_service(record_open);

  test::Answer open(Json args) { return test::invoke(host, service, "open", std::move(args)); }
};

TEST_F(ShellServiceTest, OnlyWebMailAndPhoneAddressesAreOpened) {
  const std::string refusal =
      "Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  struct Case {
    std::string uri;
    bool passes;
  } cases[] = {
      {"https://tessolane.app/account", true},
      {"http://localhost:8080/new-account?user_email=a%40b.c", true},
      {"https://ab", true},
      {"mailto:support@tessolane.app", true},
      {"tel:5551234", true},
      {"https://", false},
      {"https://a", false},  // needs one more character after the word
      {"https:///x", false},
      {"https://-host.com", false},
      {"tel:+15551234", false},
      {"ftp://files.example.com/a", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"HTTPS://tessolane.app", false},
      {" https://tessolane.app", false},
      {"", false},
      {"https://a\nb", false},  // the character after the word is a line break
      {"https://ab\n", true},
      // Long addresses (a pasted text in the sign-up e-mail) neither crash
      // the host nor change the verdict.
      {"https://tessolane.app/new-account?user_email=" + std::string(1 << 20, 'x'), true},
      {"ftp://" + std::string(1 << 20, 'x'), false},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that an address accepted earlier cannot be mistaken for one opened
    // now.
    opened.clear();
    auto answer = open({{"path", c.uri}});
    if (c.passes) {
      EXPECT_TRUE(answer.ok()) << c.uri.substr(0, 80) << ": " << answer.error();
      EXPECT_EQ(opened, std::vector<std::string>{c.uri});
    } else {
      EXPECT_EQ(answer.error(), refusal) << c.uri.substr(0, 80);
      EXPECT_TRUE(opened.empty()) << c.uri.substr(0, 80);
    }
  }
}

// Every short text after each scheme (and after near misses) gets the
// verdict of the pattern itself.
TEST(ShellOpenPattern, AgreesWithTheRegularExpression) {
  const std::regex pattern(kShellOpenPattern, std::regex::ECMAScript);
  const std::string heads[] = {"mailto:", "tel:", "http://", "https://", "http:/", "https:", "tel", "xtel:", ""};
  const std::string alphabet[] = {"a", "Z", "0", "_", "-", ".", "/", ":", " ", "\n", "\r", "\xc3\xa9"};
  int checked = 0;
  for (const auto& head : heads) {
    // Every tail of up to three characters of the alphabet.
    std::vector<std::string> tails = {""};
    // Each round extends only the tails added by the round before, at indexes from up to to. The
    // end is fixed before the loop because push_back grows the vector. With 12 alphabet entries
    // the list grows from 1 to 13, 157 and 1885 tails, which makes 16965 texts over the nine
    // heads.
    for (std::size_t from = 0, length = 1; length <= 3; ++length) {
      std::size_t to = tails.size();
      for (std::size_t i = from; i < to; ++i)
        for (const auto& c : alphabet) tails.push_back(tails[i] + c);
      from = to;
    }
    for (const auto& tail : tails) {
      std::string text = head + tail;
      EXPECT_EQ(passes_open_pattern(text), std::regex_search(text, pattern)) << text;
      ++checked;
    }
  }
  // Guards against a loop that quietly checks nothing and so passes.
  EXPECT_GT(checked, 1000);
}

TEST_F(ShellServiceTest, FailuresOfTheHandlerAndNamedProgramsAreRejected) {
  launch_failure = "Operation not supported";
  EXPECT_EQ(open({{"path", "https://tessolane.app"}}).error(), "Operation not supported");

  launch_failure.reset();
  opened.clear();
  // The address alone would be accepted; naming a program is what gets the call rejected, before
  // the opener runs.
  EXPECT_FALSE(open({{"path", "https://tessolane.app"}, {"with", "/bin/sh"}}).ok());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(open(Json::object()).error(), "command open missing required key path");
}

TEST(ShellService, InstallsTheLinkInterception) {
  Service service = make_shell_service(record_open);
  ASSERT_EQ(service.page_scripts.size(), 1u);
  EXPECT_NE(service.page_scripts[0].find("plugin:shell|open"), std::string::npos);
}

}  // namespace
}  // namespace tsl
