// Version order, publication dates and endpoint templates.
#include <gtest/gtest.h>

#include "updater/endpoint_url.h"
#include "updater/rfc3339.h"
#include "updater/semver.h"

namespace tsl::updater {
namespace {

// Numeric parts compare as numbers, so beta.2 is below beta.11 and 0.1.0 below 0.10.0. A numeric
// identifier ranks below a word, as alpha.1 before alpha.beta, and a pre-release ranks below its
// release.
TEST(SemVer, PrecedenceOrder) {
  // Each is lower than the next.
  const char* ascending[] = {"0.0.2",       "0.0.3-alpha",  "0.0.3-alpha.1", "0.0.3-alpha.beta", "0.0.3-beta.2",
                             "0.0.3-beta.11", "0.0.3-rc.1", "0.0.3",         "0.0.4",            "0.1.0",
                             "0.10.0",      "1.0.0",        "10.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(parse_semver(ascending[i]), parse_semver(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    // Checking the reverse as well catches a comparison that answers "less" both ways.
    EXPECT_FALSE(parse_semver(ascending[i + 1]) < parse_semver(ascending[i]));
  }
  // Build metadata has no weight in the order, but the next line shows that it is kept when the
  // version is written out.
  EXPECT_EQ(compare(parse_semver("0.0.3+build.7"), parse_semver("0.0.3")), std::strong_ordering::equal);
  EXPECT_EQ(to_string(parse_semver("1.2.3-rc.1+sha.5")), "1.2.3-rc.1+sha.5");
}

TEST(SemVer, Malformed) {
  // Covers missing and surplus parts, leading zeros, empty identifiers and a "v" prefix. The last
  // number exceeds 64 bits and has to be refused rather than wrap around.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "v1.2.3",
                           "1.2.3-a..b", "99999999999999999999.0.0"})
    EXPECT_THROW(parse_semver(text), std::invalid_argument) << text;
}

TEST(Rfc3339, ParsedAndWrittenAgain) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
      {"2024-05-06t07:08:09z", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09.120+02:00", "2024-05-06T07:08:09.12+02:00"},
      {"2024-05-06T07:08:09.000-00:00", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09-05:30", "2024-05-06T07:08:09-05:30"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_rfc3339(parse_rfc3339(c.in)), c.out) << c.in;
}

// Second 60 is refused at 12:00, although 23:59:60 on the last day of a year is accepted.
// Out-of-range values and wrongly shaped fields give different texts: month 13 is out of range,
// while the single digit 5 could not be parsed.
TEST(Rfc3339, Invalid) {
  struct Case {
    const char* in;
    const char* reason;
  } cases[] = {
      {"2024-13-01T00:00:00Z", "the month component is out of range"},
      {"2023-02-29T00:00:00Z", "the day component is out of range"},
      {"2024-04-31T00:00:00Z", "the day component is out of range"},
      {"2024-05-06T24:00:00Z", "the hour component is out of range"},
      {"2024-05-06T12:00:60Z", "the second component is out of range"},
      {"2024-05-06T07:08:09", "expected a UTC offset"},
      {"2024-05-06 07:08:09Z", "expected 'T' between date and time"},
      {"2024-5-06T07:08:09Z", "the month component could not be parsed"},
      {"2024-05-06T07:08:09+2:00", "the offset hour component could not be parsed"},
      {"2024-05-06T07:08:09Zjunk", "unexpected trailing characters"},
  };
  for (const Case& c : cases) {
    // Caught by hand because the message has to be compared, not just the exception type.
    try {
      parse_rfc3339(c.in);
      // Reached when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.in << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.reason) << c.in;
    }
  }
}

TEST(EndpointTemplate, Placeholders) {
  // Placeholders are filled wherever they stand in the template; the architecture has none here
  // and is left out.
  EXPECT_EQ(fill_endpoint("https://u.example/updater/{{target}}/{{current_version}}", "0.0.3", "linux", "x86_64"),
            "https://u.example/updater/linux/0.0.3");
  // Braces that were already percent-encoded as %7B and %7D are recognised too. The + in the
  // version becomes %2B, while dots and hyphens stay.
  EXPECT_EQ(fill_endpoint("https://u.example/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D/{{arch}}/%7B%7Barch%7D%7D",
                          "1.0.0-rc+b.1", "linux", "x86_64"),
            "https://u.example/linux/1.0.0-rc%2Bb.1/x86_64/x86_64");
  // Encoding goes byte by byte, so the two UTF-8 bytes of one letter give %C3 and %A9.
  EXPECT_EQ(percent_encode_version("1.0\n+\x7F\xC3\xA9"), "1.0%0A%2B%7F%C3%A9");
  // Without a configured target the key joins system and architecture, while a given target is
  // used unchanged. The default that resolve_target returns has no architecture.
  EXPECT_EQ(platform_key(std::nullopt), "linux-x86_64");
  EXPECT_EQ(platform_key(std::string("linux")), "linux");
  EXPECT_EQ(resolve_target(std::nullopt), "linux");
}

}  // namespace
}  // namespace tsl::updater
