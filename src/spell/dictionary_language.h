// Which dictionary to ask for: the user's language as the environment names
// it, with English (United States) behind it.
#pragma once

#include <string>
#include <vector>

namespace tsl {

constexpr const char* kFallbackDictionary = "en_US";

// The dictionary tags to try, best first. The first set of LC_ALL,
// LC_MESSAGES and LANG names the language, as the C library reads them:
// "pt_BR.UTF-8@x" gives pt_BR, then pt; "C" and "POSIX" name none.
std::vector<std::string> dictionary_candidates(const char* lc_all, const char* lc_messages, const char* lang);

// The same, read from this process's environment.
std::vector<std::string> dictionary_candidates_from_environment();

}  // namespace tsl
