/*
 * Turns the locale settings into an ordered list of dictionary tags without duplicates: the chosen
 * value is stripped and vetted, then offered whole, as its bare language, and followed by the
 * fallback.
 */
#include "spell/dictionary_language.h"

#include <algorithm>
#include <cstdlib>

namespace tsl {

namespace {

bool is_tag_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void add_once(std::vector<std::string>& tags, const std::string& tag) {
  if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
}

}  // namespace

std::vector<std::string> dictionary_candidates(const char* lc_all, const char* lc_messages, const char* lang) {
  std::string name;
  // A variable that is set but empty is passed over like an unset one.
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  name = name.substr(0, name.find_first_of(".@"));
  // Only a plain tag is handed on: the name ends up in a file path of the
  // spelling library.
  if (name == "C" || name == "POSIX" || !std::all_of(name.begin(), name.end(), is_tag_character)) name.clear();

  std::vector<std::string> tags;
  add_once(tags, name);
  // "de_DE" gives de_DE, de, en_US; "en_US" gives en_US, en. A cleared name adds nothing, which
  // leaves the fallback alone.
  add_once(tags, name.substr(0, name.find('_')));
  add_once(tags, kFallbackDictionary);
  return tags;
}

std::vector<std::string> dictionary_candidates_from_environment() {
  return dictionary_candidates(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace tsl
