// plugin:spell: the page's spelling questions, answered from the platform's
// dictionary on the worker pool. Nothing leaves the machine.
#pragma once

#include <functional>
#include <memory>

#include "core/service.h"
#include "spell/speller.h"

namespace tsl {

using SpellerFactory = std::function<std::unique_ptr<Speller>()>;

// The dictionary of the user's language (en_US when it is not installed).
std::unique_ptr<Speller> open_default_speller();

constexpr std::size_t kMaxSuggestions = 5;
// Longer words are not judged (the dictionary's own limit is about this).
constexpr std::size_t kMaxWordBytes = 100;
constexpr std::size_t kMaxWordsPerCall = 5000;

// `check` {words: [text]} answers the words the dictionary does not know, in
// the order given; `suggest` {word} answers up to five replacements. The
// dictionary is opened on the first call, not at start-up.
Service make_spell_service(SpellerFactory open = open_default_speller);

}  // namespace tsl
