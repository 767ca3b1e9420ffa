// Objects the host keeps for the page (open stores, found updates), named by
// numeric resource ids that are unique within the run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tsl {

using ResourceId = std::uint32_t;

// Base of every object kept in the resource table.
struct Resource {
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> object) {
    std::lock_guard lock(mutex_);
    ResourceId id = next_++;
    items_[id] = std::move(object);
    return id;
  }

  // Null when the id is unknown or names an object of another type.
  template <typename T>
  std::shared_ptr<T> get(ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
  }

  template <typename T>
  std::vector<std::shared_ptr<T>> all() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<T>> out;
    for (auto& [id, item] : items_)
      if (auto typed = std::dynamic_pointer_cast<T>(item)) out.push_back(typed);
    return out;
  }

  bool close(ResourceId id) {
    std::lock_guard lock(mutex_);
    return items_.erase(id) > 0;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }

 private:
  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> items_;
};

}  // namespace tsl
