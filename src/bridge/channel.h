// Host side of a page channel: numbered messages and the end message.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/host.h"

namespace tsl {

// Numbers messages 0, 1, 2... in send order and hands each, already
// numbered, to `deliver` (which may run them on another thread in any order).
class NumberedChannel : public Channel {
 public:
  explicit NumberedChannel(std::function<void(Json message)> deliver)
      : deliver_(std::move(deliver)) {}

  // {index, message}
  void send(Json payload) override;
  // {end: true, index} with the next number; once.
  void end() override;

 private:
  std::function<void(Json)> deliver_;
  std::mutex mutex_;
  std::uint64_t next_ = 0;
  bool ended_ = false;
};

// The script that hands `data` to page-side callback `callback`.
std::string callback_script(std::uint32_t callback, const Json& data);

}  // namespace tsl
