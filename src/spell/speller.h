// A spelling dictionary of the platform's spelling library (Enchant, with the
// distribution's Hunspell dictionaries). Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tsl {

class Speller {
 public:
  virtual ~Speller() = default;
  // True for a word the dictionary knows, and for every word when no
  // dictionary could be opened (nothing to mark then).
  virtual bool check(const std::string& word) = 0;
  // The dictionary's suggestions, best first, at most `limit`.
  virtual std::vector<std::string> suggest(const std::string& word, std::size_t limit) = 0;
  // The tag of the dictionary in use; empty when none is installed.
  virtual std::string language() const = 0;
};

// The first of `candidates` that is installed, or a speller without a
// dictionary.
std::unique_ptr<Speller> open_enchant_speller(const std::vector<std::string>& candidates);

}  // namespace tsl
