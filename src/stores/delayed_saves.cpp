/*
 * Callers set and drop deadlines in a map, one per store, while a single thread sleeps until the
 * earliest and dispatches the saves that are due. One mutex guards the map and the stop flag.
 */
#include "stores/delayed_saves.h"

#include <vector>

namespace tsl {

DelayedSaves::DelayedSaves(std::chrono::milliseconds delay, Dispatch dispatch)
    : delay_(delay), dispatch_(std::move(dispatch)), thread_([this] { run(); }) {}

DelayedSaves::~DelayedSaves() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void DelayedSaves::touch(const std::shared_ptr<StoreFile>& store) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  // Replaces any earlier deadline: with a 100 ms delay, touches at 0 and 60 ms save at 160 ms.
  pending_[store.get()] = Pending{store, Clock::now() + delay_};
  wake_.notify_all();
}

void DelayedSaves::cancel(const StoreFile& store) {
  std::lock_guard lock(mutex_);
  pending_.erase(&store);
}

void DelayedSaves::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  pending_.clear();
  wake_.notify_all();
}

void DelayedSaves::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto now = Clock::now();
    auto next = Clock::time_point::max();
    std::vector<std::shared_ptr<StoreFile>> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.due <= now) {
        due.push_back(std::move(it->second.store));
        it = pending_.erase(it);
      } else {
        next = std::min(next, it->second.due);
        ++it;
      }
    }
    if (!due.empty()) {
      // Dispatching unlocked lets touch and stop proceed meanwhile; the map may have changed by
      // then, so the loop starts over.
      lock.unlock();
      // A failing delayed save is silent; the next change or save retries.
      for (auto& store : due) dispatch_([store] { save_store(*store); });
      lock.lock();
      continue;
    }
    wake_.wait_until(lock, next);
  }
}

}  // namespace tsl
