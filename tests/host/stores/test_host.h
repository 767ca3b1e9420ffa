// A host for service tests: a real resource table, a small worker pool,
// recorded events, a file scope that admits the data directory and picked
// files, and helpers that call a service's commands and wait for the answer.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "config/context.h"
#include "core/host.h"
#include "core/paths.h"
#include "core/service.h"
#include "permissions/permission_set.h"

namespace tsl::test {

namespace stdfs = std::filesystem;

// Admits the data directory and everything beneath it, judged on the
// canonical form of what exists, plus the files picked at run time.
class TestPermissions : public PermissionSet {
 public:
  // An empty result means allowed, so tests reach a service's own checks without setting up
  // grants.
  std::optional<std::string> authorize_command(const std::string&, const std::string&, const std::string&,
                                               const std::string&) const override {
    return std::nullopt;
  }
  // Empty means admitted; otherwise the result is the refusal text.
  std::optional<std::string> check_file_scope(const stdfs::path& path) const override {
    {
      std::lock_guard lock(mutex_);
      // Picked files are matched by normalised spelling, so /a/./b matches a pick of /a/b, but
      // links are not followed.
      if (picked_.count(path.lexically_normal())) return std::nullopt;
    }
    std::error_code ec;
    // Resolves links in the part that exists and normalises the rest, so a file that is yet to be
    // created can be judged too.
    stdfs::path judged = stdfs::weakly_canonical(path, ec);
    stdfs::path root = stdfs::weakly_canonical(app_data_dir(), ec);
    // With root /r/data, /r/data/u1/x gives u1/x and is admitted, while /r/out gives ../out and is
    // refused. The root itself gives "." and is admitted. An empty result means no relation could
    // be formed and is refused.
    auto rel = judged.lexically_relative(root);
    if (!rel.empty() && *rel.begin() != "..") return std::nullopt;
    return "forbidden path: " + path.string();
  }
  void allow_picked_file(const stdfs::path& path) override {
    std::lock_guard lock(mutex_);
    picked_.insert(path.lexically_normal());
  }
  std::set<stdfs::path> picked() const {
    std::lock_guard lock(mutex_);
    return picked_;
  }

 private:
  // Mutable because the const checks lock it; they may run on a worker while the test thread picks
  // a file.
  mutable std::mutex mutex_;
  std::set<stdfs::path> picked_;
};

// Commands can finish on two worker threads while the test thread waits, so tasks and events share
// one lock. Tasks start in queue order, but two may overlap and end in either order.
class TestHost : public Host {
 public:
  // Without a permission set, TestPermissions stands in.
  explicit TestHost(std::shared_ptr<PermissionSet> permissions = nullptr) {
    context_.identity.product_name = "Tessolane Screenwriting";
    context_.permissions = permissions ? permissions : test_permissions_;
    // The threads start in the constructor body, when the members that work() uses have all been
    // built.
    for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { work(); });
  }
  // Lets the workers finish the queued tasks, then joins them before the members they use are
  // destroyed.
  ~TestHost() override {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock, so a worker that has just tested its condition and is about to sleep
      // cannot miss the wake-up.
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }

  const AppContext& context() const override { return context_; }
  ResourceTable& resources() override { return resources_; }
  // Records events in order of arrival and ignores the target.
  void emit(const std::string& event, const Json& payload, const EventTarget&) override {
    std::lock_guard lock(mutex_);
    events_.push_back(Json{{"event", event}, {"payload", payload}});
  }
  std::shared_ptr<Channel> channel(const Json&) override { throw CommandError("not a channel"); }
  // Main-thread work goes to the same pool, so tasks posted here have no thread of their own and
  // may overlap.
  void post_to_main(std::function<void()> task) override { run_on_worker(std::move(task)); }
  void run_on_worker(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  Window* window(const std::string&) override { return nullptr; }
  void request_exit(int) override {}
  void request_restart() override {}
  // Ends the whole test process at once, without running destructors or flushing stdio buffers.
  [[noreturn]] void exit_now(int code) override { std::_Exit(code); }

  PermissionSet& permissions() { return *context_.permissions; }
  // Returns a copy made under the lock, so the caller can compare it while workers go on emitting.
  Json events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        // The wait ends with an empty queue only when stopping, so remaining tasks are run before
        // the thread leaves.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the lock released, because a task may call emit() or run_on_worker(), which take
      // the same non-recursive mutex. An exception leaving the task would end the process.
      task();
    }
  }

  std::shared_ptr<TestPermissions> test_permissions_ = std::make_shared<TestPermissions>();
  AppContext context_;
  ResourceTable resources_;
  // Guards tasks_, stopping_ and events_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  Json events_ = Json::array();
};

// What a call answered.
struct Answer {
  enum class Kind { Pending, Value, Bytes, Error } kind = Kind::Pending;
  // Holds the result of a success or the error of a failure, so kind has to be checked before it
  // is read.
  Json value;
  Bytes bytes;

  bool ok() const { return kind == Kind::Value || kind == Kind::Bytes; }
  // Gives "" for a success, a pending answer or an error that is not a string, so a match with a
  // non-empty text proves a failure.
  std::string error() const { return kind == Kind::Error && value.is_string() ? value.get<std::string>() : ""; }
};

// Carries an answer from whichever thread gives it to the thread that waits. It is held by shared
// pointers, so an answer that comes after the wait has timed out still finds a live object.
class TestReply : public Reply {
 public:
  void ok(Json value) override { set({Answer::Kind::Value, std::move(value), {}}); }
  void bytes(Bytes data) override { set({Answer::Kind::Bytes, nullptr, std::move(data)}); }
  void fail(Json error) override { set({Answer::Kind::Error, std::move(error), {}}); }

  // Waits for the answer; Pending when none came in time.
  Answer wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The predicate covers an answer given before the wait began, which is the usual case for
    // commands that answer at once.
    done_.wait_for(lock, limit, [&] { return answered_; });
    return answer_;
  }
  bool answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }

 private:
  // The first answer wins. If a command answers and then throws, for example, the later rejection
  // from start() is dropped.
  void set(Answer answer) {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    answer_ = std::move(answer);
    answered_ = true;
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool answered_ = false;
  Answer answer_;
};

// Runs a command the way the bridge does (a thrown error rejects the call)
// and hands back the reply to wait on.
inline std::shared_ptr<TestReply> start(Host& host, Service& service, const std::string& command,
                                        CallArgs args) {
  Call call;
  call.service = service.name;
  call.command = command;
  call.key = "plugin:" + service.name + "|" + command;
  call.args = std::move(args);
  call.caller = {"main", "main", "tessolane://localhost"};
  auto reply = std::make_shared<TestReply>();
  call.reply = reply;
  auto it = service.commands.find(command);
  if (it == service.commands.end()) {
    // An unknown command is answered as a rejection, so a test can check its text like that of
    // other errors.
    reply->fail("Command " + command + " not found");
    return reply;
  }
  try {
    it->second.run(host, call);
  } catch (const std::exception& e) {
    // Catches what is thrown on the calling thread; a task handed to a worker has to reject
    // through the reply itself.
    reply->fail(e.what());
  }
  return reply;
}

// Blocks for up to ten seconds. Without an answer by then, ok() is false and error() is empty.
inline Answer invoke(Host& host, Service& service, const std::string& command, Json args = Json::object()) {
  CallArgs call_args;
  call_args.json = std::move(args);
  return start(host, service, command, std::move(call_args))->wait();
}

inline Answer invoke_raw(Host& host, Service& service, const std::string& command, Bytes body,
                         std::map<std::string, std::string> headers) {
  CallArgs call_args;
  call_args.raw = true;
  call_args.body = std::move(body);
  call_args.headers = std::move(headers);
  return start(host, service, command, std::move(call_args))->wait();
}

// A fresh temporary folder serving as XDG_DATA_HOME for one test.
class TempDataHome {
 public:
  // The variable is process-wide, so two of these should not be alive at once, and one must exist
  // before code that looks up the data directory. The data folder itself is not created here.
  TempDataHome() {
    // A writable array, since mkdtemp replaces the X's in place with the unique name.
    char pattern[] = "/tmp/tsl-test-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  // Passing the error code keeps a failed removal from throwing out of the destructor.
  ~TempDataHome() {
    std::error_code ec;
    stdfs::remove_all(root_, ec);
  }
  // Lies above the data home, which gives tests a place for files outside the data directory.
  const stdfs::path& root() const { return root_; }
  stdfs::path data_dir() const { return app_data_dir(); }

 private:
  stdfs::path root_;
};

inline std::string read_text(const stdfs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A marker instead of an exception, so a comparison with the expected text fails readably. An
  // existing empty file gives "" and stays distinguishable.
  if (!f) return "<missing>";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Creates missing parent folders and replaces earlier content. Binary mode and an explicit size
// keep NUL bytes and line breaks as given.
inline void write_text(const stdfs::path& path, std::string_view text) {
  stdfs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Writes past `bytes` fail with EFBIG while this lives, as a full disk would
// fail them.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ kills the process; with the signal ignored, write returns the
    // error instead. Hence this comes before the limit is lowered.
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowers the soft limit alone; the untouched hard limit is what allows an unprivileged process
    // to raise it again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first, so no write can exceed it once the default signal action is
  // restored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace tsl::test
