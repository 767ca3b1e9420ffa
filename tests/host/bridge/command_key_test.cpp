/*
 * Covers the text parsing that decides which command is called and by whom: splitting a command
 * key, decoding it from a request path, deriving the origin of a page or a call, and validating
 * UTF-8. The functions are called directly, with no host or dispatcher.
 */
#include <gtest/gtest.h>

#include "bridge/command_key.h"

namespace tsl {
namespace {

TEST(CommandKey, SplitsServiceAndCommand) {
  struct Case {
    const char* key;
    bool plugin;
    const char* service;
    const char* command;
  };
  // Text after a second "|" is dropped, and a missing "|" leaves the command empty. The "plugin:"
  // prefix is case-sensitive; without it the whole key is the command, "|" included.
  const Case cases[] = {
      {"plugin:store|get", true, "store", "get"},
      {"plugin:deep-link|get_current", true, "deep-link", "get_current"},
      {"plugin:fs|write_file|extra", true, "fs", "write_file"},
      {"plugin:fs", true, "fs", ""},
      {"plugin:|x", true, "", "x"},
      {"app_version", false, "", "app_version"},
      {"Plugin:store|get", false, "", "Plugin:store|get"},
  };
  for (const auto& c : cases) {
    CommandKey k = parse_command_key(c.key);
    EXPECT_EQ(k.plugin, c.plugin) << c.key;
    EXPECT_EQ(k.service, c.service) << c.key;
    EXPECT_EQ(k.command, c.command) << c.key;
  }
}

TEST(CommandKey, ComesFromThePercentEncodedPath) {
  EXPECT_EQ(key_from_ipc_path("/plugin%3Aapp%7Cversion"), "plugin:app|version");
  EXPECT_EQ(key_from_ipc_path("/plugin:app%7cversion"), "plugin:app|version");
  EXPECT_EQ(key_from_ipc_path("/caf%C3%A9"), "café");
  // The escape is well formed but FF is not valid UTF-8. Bad input rejects the whole key here;
  // nothing is replaced or kept as typed.
  EXPECT_EQ(key_from_ipc_path("/bad%FF"), std::nullopt);
  EXPECT_EQ(key_from_ipc_path("/bad%zz"), std::nullopt);
  EXPECT_EQ(key_from_ipc_path("/bad%4"), std::nullopt);
  // An empty key and a path without the leading "/" are both refused.
  EXPECT_EQ(key_from_ipc_path("/"), std::nullopt);
  EXPECT_EQ(key_from_ipc_path("plugin:app|version"), std::nullopt);
}

// The host ends at "/", "?" or "#". User information is dropped and an explicit port kept; an
// address without a host gives an empty origin.
TEST(Origin, OfAPageAddress) {
  EXPECT_EQ(origin_of("tessolane://localhost/index.html"), "tessolane://localhost");
  EXPECT_EQ(origin_of("tessolane://localhost"), "tessolane://localhost");
  EXPECT_EQ(origin_of("tessolane://localhost?x#y"), "tessolane://localhost");
  EXPECT_EQ(origin_of("tessolane://localhost.evil.com/"), "tessolane://localhost.evil.com");
  EXPECT_EQ(origin_of("tessolane://user@localhost/"), "tessolane://localhost");
  EXPECT_EQ(origin_of("https://example.com:8443/a"), "https://example.com:8443");
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of(""), "");
}

TEST(Origin, OfACallIsTheViewsUnlessTheEngineNamesAnother) {
  const std::string page = "tessolane://localhost/index.html";
  const std::string same = "tessolane://localhost", other = "https://ads.example";
  EXPECT_EQ(calling_origin(page, nullptr), "tessolane://localhost");
  EXPECT_EQ(calling_origin(page, &same), "tessolane://localhost");
  EXPECT_EQ(calling_origin(page, &other), "https://ads.example");
  // The origin named by the engine wins even over the view's own address; that address counts just
  // when the pointer is null.
  EXPECT_EQ(calling_origin("https://ads.example/x", &same), "tessolane://localhost");
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("plain é € 𝄞"));
  // In order: a byte that is never valid, a lead byte without its continuation, a cut sequence, an
  // overlong form, a surrogate, and a code point above U+10FFFF.
  for (const char* bad : {"\xff", "\xc3\x28", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace tsl
