/*
 * Answers two commands, check and suggest, from one speller. Both handlers hold the same
 * LazySpeller, which keeps the factory until a word first has to be looked up and then reuses what
 * it opened. Sizes are limited in bytes and in words per call.
 */
#include "spell/spell_service.h"

#include <mutex>

#include "spell/dictionary_language.h"

namespace tsl {

namespace {

// Opens the dictionary once, on the first call that needs it.
class LazySpeller {
 public:
  explicit LazySpeller(SpellerFactory open) : open_(std::move(open)) {}
  // Calls that arrive together wait for a single opening. If the factory throws, the flag stays
  // unset and the next call tries again. The factory must not return null, as the result is
  // dereferenced.
  Speller& get() {
    std::call_once(once_, [this] { speller_ = open_(); });
    return *speller_;
  }

 private:
  SpellerFactory open_;
  std::once_flag once_;
  std::unique_ptr<Speller> speller_;
};

// Refuses an overlong word, whereas check passes over it.
std::string word_arg(const Call& call) {
  std::string word = arg_string(call, "word");
  if (word.size() > kMaxWordBytes) invalid_arg(call, "word", "longer than " + std::to_string(kMaxWordBytes) + " bytes");
  return word;
}

}  // namespace

std::unique_ptr<Speller> open_default_speller() {
  return open_enchant_speller(dictionary_candidates_from_environment());
}

Service make_spell_service(SpellerFactory open) {
  auto speller = std::make_shared<LazySpeller>(std::move(open));
  Service service;
  service.name = "spell";
  service.commands["check"] = {[speller](Host&, Call& call) {
                                 const Json& words = require_arg(call, "words");
                                 if (!words.is_array()) invalid_arg(call, "words", "expected a list of texts");
                                 if (words.size() > kMaxWordsPerCall)
                                   invalid_arg(call, "words",
                                               "more than " + std::to_string(kMaxWordsPerCall) + " words");
                                 Json unknown = Json::array();
                                 // An empty list is answered without opening the dictionary, and
                                 // an unknown word given twice is reported twice.
                                 for (const Json& word : words) {
                                   if (!word.is_string()) invalid_arg(call, "words", "expected a list of texts");
                                   const auto& text = word.get_ref<const std::string&>();
                                   // The size is tested first, so a word of 101 bytes never
                                   // reaches the dictionary and counts as known.
                                   if (text.size() <= kMaxWordBytes && !speller->get().check(text))
                                     unknown.push_back(text);
                                 }
                                 call.reply->ok(std::move(unknown));
                               },
                               true};
  service.commands["suggest"] = {[speller](Host&, Call& call) {
                                   call.reply->ok(speller->get().suggest(word_arg(call), kMaxSuggestions));
                                 },
                                 true};
  return service;
}

}  // namespace tsl
