/*
 * Checks URL parsing and serialising, percent-encoding and Punycode, first on hand-picked cases
 * and then against Node. Most URL tests go through href, which parses and serialises in one step,
 * so a rejected input and a wrongly written one both show up in a single comparison. The last test
 * has Node read the corpus file, reads the same file itself, and compares the two result lists by
 * index. It needs node on the path and the source tree at the place compiled in.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "url/percent_encode.h"
#include "url/punycode.h"
#include "url/url.h"

namespace tsl {
namespace {

// An empty result means the parser refused the input, which keeps failure apart from any
// serialised text.
std::optional<std::string> href(std::string_view input) {
  auto url = parse_url(input);
  if (!url) return std::nullopt;
  return serialize_url(*url);
}

TEST(Url, ComponentsOfADeepLink) {
  auto url = parse_url("TESSOLANE-AUTH://Callback/a%2Fb?token=x y#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "tessolane-auth");
  EXPECT_EQ(url->host, "Callback");  // opaque hosts keep their case
  EXPECT_FALSE(url->has_opaque_path);
  // The encoded slash is not decoded, so it does not split the path: one segment, not two.
  EXPECT_EQ(url->path, (std::vector<std::string>{"a%2Fb"}));
  EXPECT_EQ(url->query, "token=x%20y");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(serialize_url(*url), "tessolane-auth://Callback/a%2Fb?token=x%20y#top");
}

TEST(Url, OpaquePathHasNoHost) {
  auto url = parse_url("Mailto:Someone@Example.com?subject=hi");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "mailto");
  // No slash follows the scheme's colon, so the host is absent rather than empty and the whole
  // address is one path string.
  EXPECT_FALSE(url->host);
  EXPECT_TRUE(url->has_opaque_path);
  EXPECT_EQ(url->path, (std::vector<std::string>{"Someone@Example.com"}));
}

TEST(Url, DefaultPortIsDropped) {
  auto url = parse_url("https://example.com:443/");
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->port);
  url = parse_url("https://example.com:8443/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, 8443);
}

// Node 20 answers "sc://host" here; the standard's path state appends an
// empty segment after a trailing "..".
TEST(Url, TrailingDoubleDotLeavesAnEmptySegment) {
  EXPECT_EQ(href("tessolane-auth://host/.."), "tessolane-auth://host/");
  // The ".." removes b and leaves a, then the empty segment adds the final slash.
  EXPECT_EQ(href("tessolane-auth://host/a/b/.."), "tessolane-auth://host/a/");
  EXPECT_EQ(href("http://host/a/.."), "http://host/");
}

TEST(Url, InvalidUtf8IsReadWithReplacementCharacters) {
  // Neither byte can start a sequence, so each becomes its own U+FFFD, written as EF BF BD. In the
  // next case the two bytes are one cut-off sequence and give a single replacement.
  EXPECT_EQ(href("tessolane-auth://h/\xff\xfe"), "tessolane-auth://h/%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(href("tessolane-auth://h/\xe2\x82"), "tessolane-auth://h/%EF%BF%BD");
}

TEST(PercentEncode, SetsDifferWhereTheStandardSaysSo) {
  struct Case {
    char c;
    EncodeSet set;
    bool encoded;
  };
  const Case cases[] = {
      {' ', EncodeSet::C0Control, false}, {'\x1f', EncodeSet::C0Control, true}, {'\x7f', EncodeSet::C0Control, true},
      {'`', EncodeSet::Fragment, true},   {'#', EncodeSet::Fragment, false},    {'#', EncodeSet::Query, true},
      {'\'', EncodeSet::Query, false},    {'\'', EncodeSet::SpecialQuery, true}, {'?', EncodeSet::Path, true},
      {'^', EncodeSet::Path, false},      {'^', EncodeSet::Userinfo, true},     {'|', EncodeSet::Userinfo, true},
      {'&', EncodeSet::Userinfo, false},  {'&', EncodeSet::Component, true},    {'~', EncodeSet::Component, false},
      {'~', EncodeSet::FormUrlencoded, true}, {'*', EncodeSet::FormUrlencoded, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(in_encode_set(static_cast<unsigned char>(c.c), c.set), c.encoded)
        << "'" << c.c << "' in set " << static_cast<int>(c.set);
  EXPECT_EQ(percent_encode("a b\xc3\xa9", EncodeSet::Path), "a%20b%C3%A9");
  // A percent sign without two hex digits after it stays as it is, whether the digits are wrong or
  // the text ends.
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
}

TEST(Punycode, RoundTripsTheRfcSample) {
  // "Pročprostěnemluvíčesky" from RFC 3492, section 7.1 (L).
  std::u32string czech = U"pro\u010Dprost\u011Bnemluv\u00ED\u010Desky";
  auto encoded = punycode_encode(czech);
  ASSERT_TRUE(encoded);
  // The ASCII letters come first in their order, then the last hyphen, then the positions and
  // values of the four other characters.
  EXPECT_EQ(*encoded, "proprostnemluvesky-uyb24dma41a");
  EXPECT_EQ(punycode_decode(*encoded), czech);
  // With no hyphen there is no basic part, so every digit feeds the running position.
  EXPECT_FALSE(punycode_decode("99999999999999"));  // overflows
  EXPECT_FALSE(punycode_decode("a\xc3\xa9-x"));      // non-ASCII basic part
}

// Our parser against Node's WHATWG URL on a corpus of inputs.
TEST(Url, AgreesWithNodeOnTheCorpus) {
  const std::string dir = std::string(TSL_SOURCE_DIR) + "/tests/host/url/";
  const std::string command = "node " + dir + "node_hrefs.mjs " + dir + "corpus.json";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  // Read to the end before pclose, so that Node can finish writing and its exit status tells
  // whether it succeeded.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0) << "node failed: " << command;

  std::FILE* f = std::fopen((dir + "corpus.json").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string corpus_text;
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) corpus_text.append(buf, n);
  std::fclose(f);

  auto inputs = nlohmann::json::parse(corpus_text);
  auto expected = nlohmann::json::parse(output);
  // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(inputs.size(), expected.size());
  int agreed = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string input = inputs[i].get<std::string>();
    auto ours = href(input);
    if (expected[i].is_null()) {
      EXPECT_FALSE(ours) << "input " << nlohmann::json(input).dump() << " gave " << *ours << ", node fails";
    } else {
      // A refusal on our side becomes readable text here, so it fails the comparison instead of
      // dereferencing an empty optional.
      EXPECT_EQ(ours.value_or("<failure>"), expected[i].get<std::string>())
          << "input " << nlohmann::json(input).dump();
    }
    // Counts agreement on accepting or refusing the input, not on the text, which is compared
    // above.
    agreed += ours.has_value() == !expected[i].is_null();
  }
  // An empty or very small corpus would pass the loop without testing much; this makes it fail.
  EXPECT_GT(agreed, 100);
}

}  // namespace
}  // namespace tsl
