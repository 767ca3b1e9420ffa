/*
 * Checks how a request URL becomes an embedded file's bytes, content type and headers. The serving
 * tests run against one shared table built from the fixture entries and compare its output with
 * the same files read from the source tree. Tests that need damaged or missing entries build their
 * own table, so the shared one stays unchanged. The remaining tests call the steps behind serving
 * directly: percent decoding, path normalising, type detection and the origin check.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "assets/app_protocol.h"
#include "assets/asset_table.h"
#include "assets/content_type.h"

namespace tsl {
std::span<const EmbeddedAsset> fixture_assets();
}

namespace {

using tsl::AssetTable;

// Built on first use and then shared by the tests in this program. It is const, so a test that
// needs other entries has to copy them into a table of its own.
const AssetTable& fixture() {
  static const AssetTable table(tsl::fixture_assets());
  return table;
}

// Reads in binary mode so that images and fonts compare byte for byte. A file that cannot be
// opened gives empty Bytes instead of an error, so a wrong path shows up as a failed comparison in
// the caller.
tsl::Bytes fixture_file(const std::string& relative) {
  std::ifstream in(std::string(TSL_SOURCE_DIR) + "/tests/host/assets/fixture/" + relative,
                   std::ios::binary);
  return tsl::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(AssetTable, KeysAreRelativePathsAndBytesRoundTrip) {
  // The comparison covers order as well as content: entries are expected sorted by the bytes of
  // their keys, which is why the non-ASCII name falls between "/assets/..." and "/data.json".
  std::vector<std::string> keys;
  for (const auto& entry : fixture().entries()) keys.emplace_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "/about.html", "/assets/app-Hx7k2Qa9.js", "/assets/concrete-Pn6gH1sD.png",
                      "/assets/font-Tt4mZ0cE.ttf", "/assets/logo-Sv9wX3yF.svg",
                      "/assets/natural-Wb5nQ2rL.png", "/assets/style-Pq3vB8nW.css",
                      "/caf\xC3\xA9.txt", "/data.json", "/guide/index.html", "/index.html"}));
  for (const auto& entry : fixture().entries()) {
    auto bytes = fixture().get(entry.key);
    ASSERT_TRUE(bytes) << entry.key;
    // A key is the relative path with "/" in front, so dropping the first character gives the
    // fixture file's name.
    EXPECT_EQ(*bytes, fixture_file(std::string(entry.key.substr(1)))) << entry.key;
  }
  // get() matches keys exactly. Without the leading "/" nothing is found; adding it is the job of
  // the path rules, not of the table.
  EXPECT_FALSE(fixture().get("index.html"));
  EXPECT_FALSE(fixture().get("/missing"));
}

// One request and what it must produce. When the URL matches nothing, key names the page shell.
struct Case {
  const char* url;
  const char* key;  // entry served
  // Expected both as the response's content type and as the value of its Content-Type header.
  const char* type;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failures then show the URL instead of raw pointer bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.url; }

class ServeTable : public testing::TestWithParam<Case> {};

// Status 200 is required for the fallback cases too: an unknown path is answered with the page
// shell, not with a 404.
TEST_P(ServeTable, AnswersFromTheTable) {
  const Case& c = GetParam();
  auto response = tsl::serve_app_asset(fixture(), c.url);
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, c.type);
  // c.key has to name an entry that exists and decompresses, because the lookup result is
  // dereferenced directly.
  EXPECT_EQ(response.body, *fixture().get(c.key));
  using Headers = decltype(response.headers);
  // The whole header list is compared, so an extra header or a changed order fails as well.
  EXPECT_EQ(response.headers, (Headers{{"Content-Type", c.type},
                                       {"Access-Control-Allow-Origin", "tessolane://localhost"}}));
}

// For "/assets/../about.html" the ".." stays in the key, no entry has that key, and the shell is
// served instead of "/about.html". In "#a?b" the cut happens at "#", so the later "?" plays no
// part.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServeTable,
    testing::Values(
        // the page shell for the root and the empty path
        Case{"tessolane://localhost/", "/index.html", "text/html"},
        Case{"tessolane://localhost", "/index.html", "text/html"},
        // query and fragment are cut at the first of them
        Case{"tessolane://localhost/assets/app-Hx7k2Qa9.js?v=2#top", "/assets/app-Hx7k2Qa9.js",
             "text/javascript"},
        Case{"tessolane://localhost/assets/app-Hx7k2Qa9.js#a?b", "/assets/app-Hx7k2Qa9.js",
             "text/javascript"},
        // one trailing "/" dropped, an escaped "/" decoded
        Case{"tessolane://localhost/assets/style-Pq3vB8nW.css/", "/assets/style-Pq3vB8nW.css",
             "text/css"},
        Case{"tessolane://localhost/assets%2Fstyle-Pq3vB8nW.css", "/assets/style-Pq3vB8nW.css",
             "text/css"},
        // empty and "." segments dropped; "\" separates like "/"
        Case{"tessolane://localhost/./assets//app-Hx7k2Qa9.js", "/assets/app-Hx7k2Qa9.js",
             "text/javascript"},
        Case{"tessolane://localhost/assets%5Capp-Hx7k2Qa9.js", "/assets/app-Hx7k2Qa9.js",
             "text/javascript"},
        // ".." is kept, so it never climbs to a sibling entry
        Case{"tessolane://localhost/assets/../about.html", "/index.html", "text/html"},
        // routes and unknown files answer the page shell, typed by its bytes
        Case{"tessolane://localhost/library/drafts", "/index.html", "text/html"},
        Case{"tessolane://localhost/assets/missing-A1b2C3d4.js", "/index.html", "text/html"},
        Case{"tessolane://localhost/TODO", "/index.html", "text/html"},
        // the ".html" and "/index.html" candidates
        Case{"tessolane://localhost/about", "/about.html", "text/html"},
        Case{"tessolane://localhost/guide", "/guide/index.html", "text/html"},
        Case{"tessolane://localhost/guide/", "/guide/index.html", "text/html"},
        // bytes decide before the name: WebP under a ".png" name
        Case{"tessolane://localhost/assets/natural-Wb5nQ2rL.png", "/assets/natural-Wb5nQ2rL.png",
             "image/webp"},
        Case{"tessolane://localhost/assets/concrete-Pn6gH1sD.png",
             "/assets/concrete-Pn6gH1sD.png", "image/png"},
        Case{"tessolane://localhost/assets/font-Tt4mZ0cE.ttf", "/assets/font-Tt4mZ0cE.ttf",
             "application/font-sfnt"},
        // SVG is typed by its name although it opens with an XML declaration
        Case{"tessolane://localhost/assets/logo-Sv9wX3yF.svg", "/assets/logo-Sv9wX3yF.svg",
             "image/svg+xml"},
        Case{"tessolane://localhost/data.json", "/data.json", "application/json"},
        // UTF-8 escapes decode; invalid ones and stray "%" name no file
        Case{"tessolane://localhost/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain"},
        Case{"tessolane://localhost/caf%E9.txt", "/index.html", "text/html"},
        Case{"tessolane://localhost/100%.txt", "/index.html", "text/html"},
        Case{"tessolane://localhost/%zz/%", "/index.html", "text/html"},
        // a URL of another origin leaves the empty path
        Case{"https://example.com/assets/app-Hx7k2Qa9.js", "/index.html", "text/html"}));

TEST(ServeAsset, PageShellBytesAreExactlyTheStoredOnes) {
  auto response = tsl::serve_app_asset(fixture(), "tessolane://localhost/index.html");
  EXPECT_EQ(response.body, fixture_file("index.html"));
}

// The key reported is that of the entry that matched, not the path asked for: "/guide/" yields
// "/guide/index.html".
TEST(ServeAsset, LookupReportsTheEntryFound) {
  auto hit = tsl::lookup_asset(fixture(), "/guide/");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->key, "/guide/index.html");
  // An empty table has no shell to fall back on, so even "/" finds nothing.
  EXPECT_FALSE(tsl::lookup_asset(AssetTable({}), "/"));
}

// Entries whose data is not a Brotli stream of ours.
const std::uint8_t kGarbage[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};

TEST(ServeAsset, DataThatDoesNotDecompressCountsAsAbsent) {
  // A copy, so that damaging one entry does not affect the shared fixture.
  std::vector<tsl::EmbeddedAsset> entries(fixture().entries().begin(),
                                          fixture().entries().end());
  for (auto& entry : entries)
    if (entry.key == "/about.html") entry = {"/about.html", kGarbage, sizeof kGarbage};
  AssetTable table(entries);
  EXPECT_FALSE(table.get("/about.html"));
  // A failed decompression is handled like a missing key: the request moves on to the shell and
  // still answers 200.
  auto response = tsl::serve_app_asset(table, "tessolane://localhost/about.html");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, fixture_file("index.html"));

  // A truncated stream is as bad as garbage.
  const auto& shell = *std::find_if(fixture().entries().begin(), fixture().entries().end(),
                                    [](const auto& e) { return e.key == "/index.html"; });
  // One byte short must fail outright rather than return partial output; the full size on the next
  // line shows that the data itself is good.
  EXPECT_FALSE(tsl::brotli_decompress(shell.data, shell.size - 1));
  EXPECT_TRUE(tsl::brotli_decompress(shell.data, shell.size));
}

TEST(ServeAsset, WithoutAPageShellAnswers500WithTheDecodedPath) {
  // The shell is the sole entry and does not decompress, so both requests below run out of
  // candidates.
  const tsl::EmbeddedAsset entries[] = {{"/index.html", kGarbage, sizeof kGarbage}};
  AssetTable table(entries);
  // The message holds the path after the query is cut, the leading "/" dropped and the escapes
  // decoded: "/no%20such/file.js?x=1" becomes "no such/file.js". The root has already turned into
  // "index.html" by then.
  for (auto [url, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"tessolane://localhost/no%20such/file.js?x=1", "asset not found: no such/file.js"},
           {"tessolane://localhost/", "asset not found: index.html"},
       }) {
    auto response = tsl::serve_app_asset(table, url);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), text);
    // The origin header comes last and is present on errors too.
    EXPECT_EQ(response.headers.back(),
              (std::pair<std::string, std::string>{"Access-Control-Allow-Origin",
                                                   "tessolane://localhost"}));
  }
}

TEST(PathRules, PercentDecodingReplacesInvalidUtf8) {
  // Malformed escapes stay as typed, while well-formed escapes that give bad UTF-8 become U+FFFD.
  // E2 82 is the valid start of a three-byte sequence, so it gives one replacement; after ED the
  // byte A0 is not allowed, so ED, A0 and 80 are replaced one by one.
  const std::pair<const char*, const char*> cases[] = {
      {"%41%62", "Ab"},
      {"a+b", "a+b"},                     // "+" is not a space here
      {"%4", "%4"},                       // too short
      {"%zz%", "%zz%"},                   // not hexadecimal
      {"%C3%A9", "\xC3\xA9"},             // é
      {"%C3", "\xEF\xBF\xBD"},            // cut sequence
      {"%E2%82x", "\xEF\xBF\xBDx"},       // one replacement for the maximal prefix
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"%FF%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // never valid, overlong
      {"%F0%9F%8E%AC", "\xF0\x9F\x8E\xAC"},                  // four bytes
  };
  for (auto [in, out] : cases) EXPECT_EQ(tsl::percent_decode_lossy(in), out) << in;
}

TEST(PathRules, KeysAndRequestedPaths) {
  // Keys are rebuilt from segments with a single "/" before each. Empty and "." segments vanish,
  // ".." remains an ordinary segment.
  const std::pair<const char*, const char*> keys[] = {
      {"index.html", "/index.html"}, {"a//b/./c", "/a/b/c"}, {"a\\b\\\\c", "/a/b/c"},
      {"../x/..", "/../x/.."},       {"./", "/"},
  };
  for (auto [in, out] : keys) EXPECT_EQ(tsl::asset_key(in), out) << in;

  // One trailing and one leading "/" are removed, and an empty rest becomes "index.html". So "//"
  // ends up empty, while "///" keeps its middle "/". Decoding comes after the trimming, which is
  // why "/a%2F" keeps its slash as "a/".
  const std::pair<const char*, const char*> paths[] = {
      {"", "index.html"},    {"//", "index.html"},  {"///", "/"},
      {"/a/", "a"},          {"/a%2F", "a/"},       {"a", "a"},
  };
  for (auto [in, out] : paths) EXPECT_EQ(tsl::requested_asset_path(in), out) << in;
}

TEST(ContentTypes, SignaturesThenNames) {
  auto bytes = [](std::string_view text) {
    return tsl::Bytes(text.begin(), text.end());
  };
  // Leading whitespace is skipped and tag case is ignored.
  const std::pair<std::string_view, const char*> sniffed[] = {
      {"  \n<!doctype html>", "text/html"}, {"<HTML>", "text/html"},
      {"<p class=x>", "text/html"},        {"<!-- note -->", "text/html"},
      {"<b>bold", "text/html"},            {"\x89PNG\r\n\x1a\n", "image/png"},
      {"GIF89a..", "image/gif"},           {"OTTO....", "application/font-sfnt"},
  };
  for (auto [text, type] : sniffed) EXPECT_EQ(tsl::sniff_content_type(bytes(text)), type) << text;
  // A tag needs a space or ">" right after its name: "<pre>" is not "<p", and "<bx" is not "<b".
  // RIFF alone is not enough either, since WAVE data uses the same container as WebP.
  for (std::string_view text : {"<pre>", "<!--x", "<bx", "body{}", "<", "RIFF0000WAVE"})
    EXPECT_FALSE(tsl::sniff_content_type(bytes(text))) << text;

  // The last extension counts, so "a.b.txt" is text. Unknown and absent extensions both fall back
  // to "text/html".
  const std::pair<const char*, const char*> named[] = {
      {"a.css", "text/css"},   {"a.styl", "text/css"},       {"a.mjs", "text/javascript"},
      {"a.jsonld", "application/ld+json"}, {"a.ico", "image/vnd.microsoft.icon"},
      {"a.rtf", "application/rtf"},        {"a.b.txt", "text/plain"},
      {"a.wasm", "text/html"},             {"no-extension", "text/html"},
  };
  for (auto [name, type] : named) EXPECT_EQ(tsl::content_type_by_name(name), type) << name;

  // An HTML-looking file named ".svg" stays SVG; elsewhere the bytes win.
  EXPECT_EQ(tsl::asset_content_type(bytes("<div>x</div>"), "a.svg"), "image/svg+xml");
  // Same bytes as above under another name, which shows that the name takes precedence for SVG but
  // not for CSS.
  EXPECT_EQ(tsl::asset_content_type(bytes("<div>x</div>"), "a.css"), "text/html");
}

TEST(AppOrigin, OnlyPagesUnderTheOrigin) {
  for (const char* url : {"tessolane://localhost", "tessolane://localhost/",
                          "tessolane://localhost/index.html?x#y", "tessolane://localhost#a"})
    EXPECT_TRUE(tsl::is_app_url(url)) << url;
  // The first two share the origin's text as a prefix, so a plain prefix test would accept them;
  // the host has to end where "localhost" ends.
  for (const char* url : {"tessolane://localhost.evil/", "tessolane://localhostx/index.html",
                          "file:///home/user/script.fountain", "https://localhost/", ""})
    EXPECT_FALSE(tsl::is_app_url(url)) << url;
}

}  // namespace
