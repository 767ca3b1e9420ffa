/*
 * Tests how the first window's splash colour and theme are chosen from a table and the page's
 * stored entries. The early tests pass the table and store in memory; the fixture tests take the
 * table from a Brotli-compressed asset and the store from a temporary data folder. Stored keys and
 * values are scrambled, so the helpers here write them as the page would. An empty colour means
 * that none was chosen, and a null theme that the page is told nothing.
 */
#include "app/first_frame.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "assets/asset_table.h"
#include "permissions/permission_set.h"

namespace {

namespace fs = std::filesystem;
using tsl::Json;
using tsl::StoreEntries;

// The order of the rows matters: an unknown colour name takes the first one, magenta, while a
// missing or malformed one takes the default theme's brown. The different results show which
// fallback was used.
const Json kTable = Json::parse(R"({
  "store": ".app.tslnx",
  "scrambleCharacter": "K",
  "defaultTheme": {"themeColor": "brown", "darkMode": false, "backgroundImage": "concrete"},
  "splashColors": [["magenta", "#80124A"], ["brown", "#895737"], ["blue", "#0F4885"]]
})");

// XOR with one character undoes itself, so this both scrambles and unscrambles. The character must
// equal the table's scrambleCharacter.
std::string scramble(std::string text) {
  for (char& c : text) c = static_cast<char>(c ^ 'K');
  return text;
}

// An entry as the page writes it: scrambled key, scrambled JSON text.
void put(StoreEntries& store, const std::string& key, const Json& value) {
  // The value is dumped as JSON first, so the text blue is stored with its quotes, and those are
  // scrambled too.
  store[scramble(key)] = scramble(value.dump());
}

// The sign-in theme that the page stored decides the colour and what the page
// is told; whatever is missing, malformed or not the page's writing counts
// as not stored, as start-up's own reading of the theme does.
TEST(FirstFrame, ChoosesTheSplashColourOfTheStoredSignInTheme) {
  struct Case {
    const char* what;
    std::function<void(StoreEntries&)> fill;
    const char* colour;
    // Holds just what was really stored: the default brown decides the colour but is not reported
    // here.
    Json theme;
  };
  const Case cases[] = {
      {"nothing stored", [](StoreEntries&) {}, "#895737", Json()},
      {"a whole theme",
       [](StoreEntries& s) {
         put(s, "themeColor", "blue");
         put(s, "darkMode", true);
         put(s, "backgroundImage", "darkDots");
       },
       "#0F4885", Json{{"themeColor", "blue"}, {"darkMode", true}, {"backgroundImage", "darkDots"}}},
      {"a colour alone", [](StoreEntries& s) { put(s, "themeColor", "blue"); }, "#0F4885",
       Json{{"themeColor", "blue"}}},
      {"an unknown colour takes the first row", [](StoreEntries& s) { put(s, "themeColor", "teal"); },
       "#80124A", Json{{"themeColor", "teal"}}},
      {"an empty colour", [](StoreEntries& s) { put(s, "themeColor", ""); }, "#895737", Json()},
      {"a colour that is no text", [](StoreEntries& s) { put(s, "themeColor", 5); }, "#895737", Json()},
      {"a colour of JSON null", [](StoreEntries& s) { put(s, "themeColor", nullptr); }, "#895737",
       Json()},
      {"texture and dark mode of the wrong kinds",
       [](StoreEntries& s) {
         put(s, "themeColor", "blue");
         // Each entry is judged by itself: these two are dropped, while the valid colour beside
         // them still counts.
         put(s, "darkMode", "yes");
         put(s, "backgroundImage", 7);
       },
       "#0F4885", Json{{"themeColor", "blue"}}},
      {"an entry that is not scrambled",
       [](StoreEntries& s) { s[scramble("themeColor")] = Json("blue").dump(); }, "#895737", Json()},
      {"an entry that is no text", [](StoreEntries& s) { s[scramble("themeColor")] = 12; }, "#895737",
       Json()},
      {"a key that is not scrambled", [](StoreEntries& s) { s["themeColor"] = scramble("\"blue\""); },
       "#895737", Json()},
      {"a name beyond plain text", [](StoreEntries& s) { s[scramble("themeColor")] = "\"bl\xc3\xa9\""; },
       "#895737", Json()},
      {"a name far too long for a theme",
       [](StoreEntries& s) { put(s, "themeColor", std::string(65, 'b')); }, "#895737", Json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreEntries store;
    c.fill(store);
    tsl::FirstFrame frame = tsl::choose_first_frame(kTable, &store);
    EXPECT_EQ(frame.colour, c.colour);
    EXPECT_EQ(frame.theme, c.theme);
  }
  // A null pointer stands for a store that was not read, and gives the same result as an empty
  // one.
  tsl::FirstFrame unread = tsl::choose_first_frame(kTable, nullptr);
  EXPECT_EQ(unread.colour, "#895737");
  EXPECT_TRUE(unread.theme.is_null());
}

TEST(FirstFrame, ATableItCannotUseLeavesTheToolkitsLook) {
  StoreEntries blue;
  put(blue, "themeColor", "blue");
  struct Case {
    const char* what;
    Json table;
    const char* colour;
    // Whether a theme is expected at all. Colour and theme fail separately: a bad scramble
    // character loses the theme but keeps the default colour, while bad colour rows do the
    // opposite.
    bool theme;
  };
  Json no_scramble = kTable, long_scramble = kTable, bad_colour = kTable, no_rows = kTable;
  no_scramble.erase("scrambleCharacter");
  long_scramble["scrambleCharacter"] = "KK";
  // Breaks the row that the stored "blue" selects; a fault in another row would not show that the
  // chosen colour is checked.
  bad_colour["splashColors"][2][1] = "blue";
  no_rows["splashColors"] = Json::array();
  const Case cases[] = {
      {"no table", Json(), "", false},
      {"a table that is no object", Json::array({1, 2}), "", false},
      {"no scramble character: the store is not read", no_scramble, "#895737", false},
      {"a scramble character of two", long_scramble, "#895737", false},
      {"a colour that is not one", bad_colour, "", true},
      {"no colours", no_rows, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tsl::FirstFrame frame = tsl::choose_first_frame(c.table, &blue);
    EXPECT_EQ(frame.colour, c.colour);
    EXPECT_EQ(!frame.theme.is_null(), c.theme);
  }
}

TEST(FirstFrame, HandsThePageTheThemeAsAFixedGlobal) {
  EXPECT_EQ(tsl::first_theme_script(Json()), "");
  // U+2028 ends a line in older JavaScript string literals, so the expected script contains it as
  // a six-character escape, not as the raw character.
  std::string script = tsl::first_theme_script(Json{{"themeColor", "</script>\u2028"}});
  EXPECT_EQ(script,
            "Object.defineProperty(window, \"__HOST_FIRST_THEME__\", {value: Object.freeze("
            "{\"themeColor\":\"</script>\\u2028\"}), writable: false, configurable: false});\n");
}

class FirstFrameFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the generated name into it.
    char pattern[] = "/tmp/tsl-first-frame-XXXXXX";
    root_ = ::mkdtemp(pattern);
    data_ = root_ / "data";
    fs::create_directories(data_);
    std::string text = kTable.dump();
    compressed_.resize(BrotliEncoderMaxCompressedSize(text.size()));
    // Goes in as the capacity of the buffer and comes back as the length of the compressed data.
    std::size_t size = compressed_.size();
    ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                      BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      compressed_.data()));
    // Has to come before the asset entry takes data() and size(): the entry must describe the
    // compressed bytes alone, and a later resize could move or shorten what it refers to.
    compressed_.resize(size);
    entries_ = {tsl::EmbeddedAsset{tsl::kFirstFrameTableKey, compressed_.data(), compressed_.size()}};
    context_.assets = std::make_shared<tsl::AssetTable>(entries_);
    context_.permissions = tsl::make_permission_set(data_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The padding goes under a key of its own, so it makes the file larger while the theme entries
  // stay valid.
  static void write(const fs::path& path, const StoreEntries& entries, std::size_t padding = 0) {
    Json object(entries);
    if (padding) object["padding"] = std::string(padding, 'x');
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it.
    std::ofstream(path) << object.dump(2);
  }

  fs::path root_, data_;
  tsl::Bytes compressed_;
  std::vector<tsl::EmbeddedAsset> entries_;
  tsl::AppContext context_;
};

// The store file is read only where the page's own reads would reach it, and
// only while it is as small as an application store is.
TEST_F(FirstFrameFiles, ReadsTheApplicationStoreOfTheDataFolder) {
  StoreEntries blue;
  put(blue, "themeColor", "blue");
  put(blue, "darkMode", true);

  // Brown in this test means that the table was read but the store gave no usable theme.
  EXPECT_EQ(tsl::read_first_frame(context_, data_).colour, "#895737");  // no file yet

  write(data_ / ".app.tslnx", blue);
  tsl::FirstFrame frame = tsl::read_first_frame(context_, data_);
  EXPECT_EQ(frame.colour, "#0F4885");
  EXPECT_EQ(frame.theme, (Json{{"themeColor", "blue"}, {"darkMode", true}}));

  // The padding alone is as long as the limit, so the whole file is over it. The entries are the
  // ones that gave blue above, which leaves size as the reason for the brown.
  write(data_ / ".app.tslnx", blue, tsl::kFirstFrameStoreLimit);
  EXPECT_EQ(tsl::read_first_frame(context_, data_).colour, "#895737");

  std::ofstream(data_ / ".app.tslnx") << "{ not json";
  EXPECT_EQ(tsl::read_first_frame(context_, data_).colour, "#895737");

  // The name must be free, or create_symlink would fail.
  fs::remove(data_ / ".app.tslnx");
  write(root_ / "elsewhere.json", blue);
  // The link leads to a valid blue store outside the data folder, so brown shows that its target
  // was not used.
  fs::create_symlink(root_ / "elsewhere.json", data_ / ".app.tslnx");
  EXPECT_EQ(tsl::read_first_frame(context_, data_).colour, "#895737");

  tsl::AppContext no_assets;
  no_assets.permissions = context_.permissions;
  // The default colour comes from the table as well, so without assets there is no colour at all,
  // not brown.
  EXPECT_EQ(tsl::read_first_frame(no_assets, data_).colour, "");
}

}  // namespace
