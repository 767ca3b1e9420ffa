// The stores' delayed save: a store is saved once its changes have been
// quiet for the delay; each change starts the wait again. One timer thread
// keeps the deadlines and hands due saves to the worker pool.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "stores/store_file.h"

namespace tsl {

class DelayedSaves {
 public:
  using Dispatch = std::function<void(std::function<void()>)>;

  DelayedSaves(std::chrono::milliseconds delay, Dispatch dispatch);
  ~DelayedSaves();
  DelayedSaves(const DelayedSaves&) = delete;
  DelayedSaves& operator=(const DelayedSaves&) = delete;

  // Starts the wait, or starts it again from zero when one is pending.
  void touch(const std::shared_ptr<StoreFile>& store);
  // Drops a pending save of the store, if any.
  void cancel(const StoreFile& store);
  // Drops every pending save and ignores later changes.
  void stop();

 private:
  void run();

  using Clock = std::chrono::steady_clock;
  struct Pending {
    std::shared_ptr<StoreFile> store;
    Clock::time_point due;
  };

  const std::chrono::milliseconds delay_;
  const Dispatch dispatch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<const StoreFile*, Pending> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tsl
