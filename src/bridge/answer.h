// One answer per call, and the table of calls still waiting for theirs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/command.h"

namespace tsl {

struct Answer {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  Json value;  // the result (Json) or the error (Error)
  Bytes bytes;
};

// A Reply that passes on only the first answer; later ones are ignored.
class OnceReply : public Reply {
 public:
  explicit OnceReply(std::function<void(Answer)> sink) : sink_(std::move(sink)) {}

  void ok(Json value) override { deliver({Answer::Kind::Json, std::move(value), {}}); }
  void bytes(Bytes data) override { deliver({Answer::Kind::Bytes, nullptr, std::move(data)}); }
  void fail(Json error) override { deliver({Answer::Kind::Error, std::move(error), {}}); }

  bool answered() const { return answered_.load(); }

 private:
  void deliver(Answer answer) {
    if (answered_.exchange(true)) return;
    sink_(std::move(answer));
  }

  std::function<void(Answer)> sink_;
  std::atomic<bool> answered_{false};
};

using PageId = std::uint64_t;
using CallId = std::uint64_t;

// Calls waiting for an answer, each tied to the page load that made it.
// `Handle` is whatever finishes the call toward the page.
template <typename Handle>
class PendingCalls {
 public:
  CallId add(PageId page, Handle handle) {
    std::lock_guard lock(mutex_);
    CallId id = next_++;
    items_.emplace(id, Entry{page, std::move(handle)});
    return id;
  }

  // The call's handle, once; none when it was answered or its page dropped.
  std::optional<Handle> take(CallId id) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    Handle handle = std::move(it->second.handle);
    items_.erase(it);
    return handle;
  }

  // Removes every call of a page that went away and gives back their handles.
  std::vector<Handle> drop_page(PageId page) {
    std::lock_guard lock(mutex_);
    std::vector<Handle> out;
    for (auto it = items_.begin(); it != items_.end();) {
      if (it->second.page == page) {
        out.push_back(std::move(it->second.handle));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  struct Entry {
    PageId page;
    Handle handle;
  };
  mutable std::mutex mutex_;
  CallId next_ = 1;
  std::map<CallId, Entry> items_;
};

}  // namespace tsl
