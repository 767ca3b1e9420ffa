/*
 * Puts Enchant's broker and dictionary handles behind the Speller interface. The constructor
 * settles on the first candidate that both exists and opens, and later calls use that one
 * dictionary under a mutex. Without a broker or dictionary the object still answers: words pass
 * the check and get no suggestions.
 */
#include "spell/speller.h"

#include <enchant.h>

#include <algorithm>

namespace tsl {

namespace {

class EnchantSpeller : public Speller {
 public:
  explicit EnchantSpeller(const std::vector<std::string>& candidates) : broker_(enchant_broker_init()) {
    if (broker_ == nullptr) return;
    for (const auto& tag : candidates) {
      if (enchant_broker_dict_exists(broker_, tag.c_str()) == 0) continue;
      // The request can fail even for a tag reported as existing; the loop then moves on to the
      // next candidate.
      dict_ = enchant_broker_request_dict(broker_, tag.c_str());
      if (dict_ != nullptr) {
        language_ = tag;
        break;
      }
    }
  }
  ~EnchantSpeller() override {
    // The dictionary is given back before the broker it came from, which this call still needs.
    if (dict_ != nullptr) enchant_broker_free_dict(broker_, dict_);
    if (broker_ != nullptr) enchant_broker_free(broker_);
  }
  EnchantSpeller(const EnchantSpeller&) = delete;
  EnchantSpeller& operator=(const EnchantSpeller&) = delete;

  bool check(const std::string& word) override {
    std::lock_guard lock(mutex_);
    if (dict_ == nullptr || word.empty()) return true;
    // Negative is the library's own failure: not the writer's.
    return enchant_dict_check(dict_, word.data(), static_cast<ssize_t>(word.size())) <= 0;
  }

  std::vector<std::string> suggest(const std::string& word, std::size_t limit) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (dict_ == nullptr || word.empty()) return out;
    size_t count = 0;
    char** list = enchant_dict_suggest(dict_, word.data(), static_cast<ssize_t>(word.size()), &count);
    // The limit counts kept entries: for "teh", a list of teh, the, the, ten with limit 2 gives
    // the, ten.
    for (size_t i = 0; i < count && out.size() < limit; ++i) {
      std::string suggestion = list[i];
      if (suggestion != word && std::find(out.begin(), out.end(), suggestion) == out.end())
        out.push_back(std::move(suggestion));
    }
    if (list != nullptr) enchant_dict_free_string_list(dict_, list);
    return out;
  }

  // Needs no lock, as the tag is set only in the constructor.
  std::string language() const override { return language_; }

 private:
  std::mutex mutex_;
  EnchantBroker* broker_ = nullptr;
  EnchantDict* dict_ = nullptr;
  std::string language_;
};

}  // namespace

std::unique_ptr<Speller> open_enchant_speller(const std::vector<std::string>& candidates) {
  return std::make_unique<EnchantSpeller>(candidates);
}

}  // namespace tsl
