/*
 * Checks the two matchers with fixed examples: path patterns are compared component by component,
 * so a single star stays between two slashes, while labels are matched as whole strings.
 */
#include <gtest/gtest.h>

#include "permissions/glob.h"

namespace tsl {
namespace {

struct GlobCase {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(PathGlob, MatchesComponentByComponent) {
  const GlobCase cases[] = {
      {"/data/app/*", "/data/app/.app.tslnx", true},   // no special dot rule
      {"/data/app/*", "/data/app/u/file", false},      // * stays in one component
      {"/data/app/**", "/data/app", true},             // ** may span nothing
      {"/data/app/**", "/data/app/a/b/c/d/e", true},
      {"/data/app/**", "/data/app-other/x", false},
      {"/data/app", "/data/app/", true},               // trailing separator
      {"/data/app/", "/data/app", true},
      {"/data/app/*", "/data//app//x", true},          // doubled separators
      {"/data/app", "/data/application", false},
      {"/data/**/x", "/data/a/b/x", true},
      {"/data/**/x", "/data/a/b/y", false},
      {"/data/a?c", "/data/abc", true},
      {"/data/app/*", "data/app/x", false},            // relative path
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_matches(c.pattern, c.path), c.matches) << c.pattern << " vs " << c.path;
}

TEST(PathGlob, EscapedTextMatchesOnlyItself) {
  // Without escaping, [1] would match "1", the star "x" and the question mark "y", so the pattern
  // would accept /home/a1xy/f and miss the folder it was made from.
  std::string dir = "/home/a[1]*?";
  EXPECT_TRUE(path_matches(escape_glob(dir) + "/*", "/home/a[1]*?/f"));
  EXPECT_FALSE(path_matches(escape_glob(dir) + "/*", "/home/a1xy/f"));
}

TEST(LabelGlob, ShellStyle) {
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "main2"));
  EXPECT_FALSE(label_matches("main", ""));
  EXPECT_TRUE(label_matches("m*", "main"));
}

}  // namespace
}  // namespace tsl
