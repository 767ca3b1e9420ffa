// Shell-style glob matching for window labels and for file paths taken
// component by component.
#pragma once

#include <string>

namespace tsl {

// `*`, `?` and `[...]` over the whole text; no separator rules.
bool label_matches(const std::string& pattern, const std::string& label);

// Per path component: `*` stays within one component, a component that is
// exactly `**` spans any number of whole components (none included), and a
// leading dot is an ordinary character. Empty components (doubled or
// trailing separators) are ignored on both sides.
bool path_matches(const std::string& pattern, const std::string& path);

// The text with every glob metacharacter escaped, so it matches itself.
std::string escape_glob(const std::string& text);

}  // namespace tsl
