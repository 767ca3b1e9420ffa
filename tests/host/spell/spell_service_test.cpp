/*
 * Tests the spelling service in three layers: choosing dictionary tags from the locale, opening an
 * Enchant dictionary from such a list, and answering the `check` and `suggest` commands. The
 * service gets a function that opens the speller, which lets the tests fix the language to en_US
 * and count the openings. Commands go through test::invoke with JSON arguments, and the answer
 * holds either a value or an error text. An en_US dictionary has to be installed for the tests
 * that expect real words to be judged.
 */
#include <gtest/gtest.h>

#include "spell/dictionary_language.h"
#include "spell/spell_service.h"
#include "stores/test_host.h"

namespace tsl {
namespace {

using Tags = std::vector<std::string>;

TEST(DictionaryLanguage, FollowsTheMessagesLocaleWithEnglishBehind) {
  // LC_ALL goes before LC_MESSAGES, and that before LANG; an empty value counts as unset. Encoding
  // and modifier are cut off, then the bare language and en_US follow: `pt_BR.UTF-8@x` gives
  // pt_BR, pt, en_US. A tag isn't repeated, so en_US gives just en_US and en, and C or POSIX
  // leaves en_US alone.
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Tags tags;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", {"de_DE", "de", "en_US"}},
      {nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", {"fr_CA", "fr", "en_US"}},
      {"pt_BR.UTF-8@x", "fr_CA.UTF-8", "de_DE.UTF-8", {"pt_BR", "pt", "en_US"}},
      {"", "", "en_GB.UTF-8", {"en_GB", "en", "en_US"}},
      {nullptr, nullptr, "en_US.UTF-8", {"en_US", "en"}},
      {nullptr, nullptr, "nl", {"nl", "en_US"}},
      {nullptr, nullptr, "C.UTF-8", {"en_US"}},
      {nullptr, "POSIX", nullptr, {"en_US"}},
      {nullptr, nullptr, nullptr, {"en_US"}},
      // Never a path of its own into the library's dictionary folders.
      {nullptr, nullptr, "../../tmp/x", {"en_US"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dictionary_candidates(c.lc_all, c.lc_messages, c.lang), c.tags) << (c.lang ? c.lang : "-");
}

TEST(EnchantSpeller, TakesTheFirstInstalledDictionary) {
  // The two made-up tags have no dictionary and are passed over. With no match at all, as below,
  // there is still a speller, with an empty language.
  EXPECT_EQ(open_enchant_speller({"xx_XX", "xx", "en_US"})->language(), "en_US");
  auto none = open_enchant_speller({"xx_XX"});
  EXPECT_EQ(none->language(), "");
  // Without a dictionary nothing is called misspelled and nothing suggested.
  EXPECT_TRUE(none->check("kitchn"));
  EXPECT_TRUE(none->suggest("kitchn", 5).empty());
}

class SpellServiceTest : public ::testing::Test {
 protected:
  test::TestHost host;
  Service service = make_spell_service([] { return open_enchant_speller({"en_US"}); });

  test::Answer call(const std::string& command, Json args) {
    return test::invoke(host, service, command, std::move(args));
  }
};

TEST_F(SpellServiceTest, AnswersTheWordsTheDictionaryDoesNotKnow) {
  auto answer = call("check", {{"words", {"kitchen", "kitchn", "KITCHEN", "KITCHN", "Kitchen", "wandered",
                                          "wanderred", "don't", "INT", "EXT", std::string(200, 'x')}}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The unknown words come back in the order and case they were sent. The 200-byte word is left
  // out, not reported and not an error, though `suggest` refuses a word of that length.
  EXPECT_EQ(answer.value, Json({"kitchn", "KITCHN", "wanderred"}));
  EXPECT_EQ(call("check", {{"words", Json::array()}}).value, Json::array());
}

TEST_F(SpellServiceTest, SuggestsUpToFiveReplacementsInTheWordsCase) {
  auto lower = call("suggest", {{"word", "kitchn"}});
  ASSERT_TRUE(lower.ok()) << lower.error();
  ASSERT_FALSE(lower.value.empty());
  EXPECT_LE(lower.value.size(), kMaxSuggestions);
  EXPECT_EQ(lower.value[0], "kitchen");
  // Capitals in the word asked about carry over to the replacements.
  EXPECT_EQ(call("suggest", {{"word", "KITCHN"}}).value[0], "KITCHEN");
  EXPECT_LE(call("suggest", {{"word", "teh"}}).value.size(), kMaxSuggestions);
}

TEST_F(SpellServiceTest, RefusesMalformedArguments) {
  // The texts are compared whole, so changing a limit or a wording in the service means changing
  // it here. The two limit cases go just one over: 5001 words and 101 bytes.
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"check", Json::object(), "command check missing required key words"},
      {"check", {{"words", "kitchn"}}, "invalid args `words` for command `check`: expected a list of texts"},
      {"check", {{"words", {"a", 1}}}, "invalid args `words` for command `check`: expected a list of texts"},
      {"check", {{"words", Json(std::vector<std::string>(kMaxWordsPerCall + 1, "a"))}},
       "invalid args `words` for command `check`: more than 5000 words"},
      {"suggest", Json::object(), "command suggest missing required key word"},
      {"suggest", {{"word", std::string(kMaxWordBytes + 1, 'x')}},
       "invalid args `word` for command `suggest`: longer than 100 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.args.dump().substr(0, 80);
}

TEST(SpellService, OpensTheDictionaryOnItsFirstUseOnly) {
  test::TestHost host;
  int opened = 0;
  Service service = make_spell_service([&opened] {
    ++opened;
    return open_enchant_speller({"en_US"});
  });
  // Making the service must not open anything; `check` then opens the dictionary and `suggest`
  // uses the same one, so the count ends at 1.
  EXPECT_EQ(opened, 0);
  test::invoke(host, service, "check", {{"words", {"kitchn"}}});
  test::invoke(host, service, "suggest", {{"word", "kitchn"}});
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace tsl
