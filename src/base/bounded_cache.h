// A cache of recently used values whose total size stays within a bound in bytes: a value put past
// the bound lets the least recently used ones go. Not shared between threads.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace tovren {

template <class Value>
class BoundedCache {
 public:
  explicit BoundedCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // The value under `key`, now the most recently used; none when it is not held.
  const Value* find(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->value;
  }

  // Holds `value` under `key` (in place of what the key held), counting `bytes` for it and its key;
  // a value bigger than the whole bound is not held.
  void put(const std::string& key, Value value, std::size_t bytes) {
    erase(key);
    bytes += key.size() + entry_overhead;
    if (bytes > max_bytes_) return;
    order_.push_front(Entry{key, std::move(value), bytes});
    index_.emplace(key, order_.begin());
    bytes_ += bytes;
    while (bytes_ > max_bytes_) {
      bytes_ -= order_.back().bytes;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }

  void erase(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    bytes_ -= found->second->bytes;
    order_.erase(found->second);
    index_.erase(found);
  }

  // Whether a value is held under `key` (its place in the order left as it is).
  bool holds(const std::string& key) const { return index_.contains(key); }

  // Lets go every value `drop` holds true for.
  template <class Drop>
  void erase_if(Drop drop) {
    for (auto it = order_.begin(); it != order_.end();) {
      if (!drop(it->value)) {
        ++it;
        continue;
      }
      bytes_ -= it->bytes;
      index_.erase(it->key);
      it = order_.erase(it);
    }
  }

  void clear() {
    order_.clear();
    index_.clear();
    bytes_ = 0;
  }

  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return order_.size(); }
  std::size_t max_bytes() const { return max_bytes_; }

  // What holding one value costs besides its own bytes and its key's: the list node and the index.
  static constexpr std::size_t entry_overhead = 96;

 private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t bytes;
  };
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // the most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace tovren
