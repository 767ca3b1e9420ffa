/*
 * Builds the context on a second thread while the caller waits in pthread_join. Both sides share
 * one record on the caller's stack, which the join keeps alive and makes readable without a lock.
 * A failed build prints its reason on the thread and leaves the record's context empty, which the
 * caller turns into the end of the process.
 */
#include "app/context_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/exit_rules.h"

namespace tsl {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct HandOver {
  const BuildSettings* build = nullptr;
  std::optional<AppContext> context;
};

[[noreturn]] void fail_now(const char* what, const char* detail) {
  std::fprintf(stderr, "fatal error: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  std::fflush(stderr);
  _exit(kStartupFailureCode);
}

}  // namespace

void* context_thread_main(void* arg) {
  auto* hand_over = static_cast<HandOver*>(arg);
  // An exception leaving a thread's start function would terminate the program, so both handlers
  // stop it here.
  try {
    hand_over->context = generate_context(*hand_over->build);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error in thread 'context-builder': %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "fatal error in thread 'context-builder': unknown exception\n");
  }
  return nullptr;
}

AppContext build_context_on_thread(const BuildSettings& build) {
  HandOver hand_over;
  hand_over.build = &build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attributes, context_thread_main, &hand_over);
  pthread_attr_destroy(&attributes);
  // pthread calls return their error number instead of setting errno, so rc goes to strerror.
  if (rc != 0) fail_now("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_setname_np(thread, "context-builder");
  rc = pthread_join(thread, nullptr);
  if (rc != 0 || !hand_over.context)
    fail_now("failed to create the generated application context", nullptr);
  return std::move(*hand_over.context);
}

}  // namespace tsl
