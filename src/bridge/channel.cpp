#include "bridge/channel.h"

namespace tsl {

void NumberedChannel::send(Json payload) {
  // Numbering and hand-over under one lock keep numbers in send order.
  std::lock_guard lock(mutex_);
  if (ended_) return;
  deliver_(Json{{"index", next_++}, {"message", std::move(payload)}});
}

void NumberedChannel::end() {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  ended_ = true;
  deliver_(Json{{"end", true}, {"index", next_}});
}

std::string callback_script(std::uint32_t callback, const Json& data) {
  // JSON text is a valid script expression; invalid UTF-8 is replaced
  // rather than failing the delivery.
  return "window.__HOST_BRIDGE__.runCallback(" + std::to_string(callback) + "," +
         data.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace tsl
