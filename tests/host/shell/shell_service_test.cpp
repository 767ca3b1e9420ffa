#include <gtest/gtest.h>

#include "shell/shell_service.h"
#include "stores/test_host.h"

namespace tsl {
namespace {

std::vector<std::string> opened;
std::optional<std::string> launch_failure;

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
  };
  for (const auto& c : cases) {
    opened.clear();
    auto answer = open({{"path", c.uri}});
    if (c.passes) {
      EXPECT_TRUE(answer.ok()) << c.uri << ": " << answer.error();
      EXPECT_EQ(opened, std::vector<std::string>{c.uri});
    } else {
      EXPECT_EQ(answer.error(), refusal) << c.uri;
      EXPECT_TRUE(opened.empty()) << c.uri;
    }
  }
}

TEST_F(ShellServiceTest, FailuresOfTheHandlerAndNamedProgramsAreRejected) {
  launch_failure = "Operation not supported";
  EXPECT_EQ(open({{"path", "https://tessolane.app"}}).error(), "Operation not supported");

  launch_failure.reset();
  opened.clear();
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
