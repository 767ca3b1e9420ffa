// The worker threads that run command bodies, downloads and delayed saves.
#pragma once

#include <glib.h>

#include <functional>

namespace tsl {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A task that throws is reported on stderr; the pool goes on.
  void submit(std::function<void()> task);

 private:
  GThreadPool* pool_ = nullptr;
};

}  // namespace tsl
