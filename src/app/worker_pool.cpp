/*
 * Runs tasks on a GLib thread pool. submit moves each task to the heap and queues the pointer;
 * run_task takes ownership on a worker thread, so the task is deleted whether it returns or
 * throws.
 */
#include "app/worker_pool.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace tsl {

namespace {

void run_task(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  try {
    (*task)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "worker task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "worker task failed\n");
  }
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  GError* error = nullptr;
  pool_ = g_thread_pool_new(run_task, nullptr, threads, FALSE, &error);
  if (!pool_) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot start the worker pool: " + message);
  }
}

// Not immediate, but waiting: queued tasks still run, and the destructor blocks until the last one
// ends.
WorkerPool::~WorkerPool() { g_thread_pool_free(pool_, FALSE, TRUE); }

void WorkerPool::submit(std::function<void()> task) {
  g_thread_pool_push(pool_, new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace tsl
