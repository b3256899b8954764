// The account's local search index: every conversation's RoomIndex in memory, mirrored to one
// encrypted file per conversation unless the store runs in memory only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "error.h"
#include "records/records.h"
#include "search/xchacha.h"

namespace tovren::search {

inline constexpr const char* store_closed_text = "Search was closed or reset";
inline constexpr const char* store_unavailable_text = "Search index is unavailable";

struct RoomIndex {
  std::string room_id;
  std::string room_name;
  std::map<std::string, Document> documents;  // by event id
  bool reached_start = false;
  std::set<std::string> locked_events;
  bool truncated = false;
  std::set<std::string> redacted;

  bool operator==(const RoomIndex&) const = default;
};

// The 32-byte search key, wiped when it goes away.
class SearchKey {
 public:
  explicit SearchKey(const XChaChaKey& bytes) : bytes_(bytes) {}
  SearchKey(const SearchKey&) = default;
  SearchKey& operator=(const SearchKey&) = default;
  ~SearchKey() { wipe(bytes_.data(), bytes_.size()); }
  const XChaChaKey& bytes() const { return bytes_; }

 private:
  XChaChaKey bytes_;
};

// What a search looks at instead of the document itself: its body folded once when it was
// indexed (none when folding changes nothing), the pairs of folded bytes it holds as a 256-bit set,
// and its author's number in the store.
struct PairSet {
  std::uint64_t bits[4] = {0, 0, 0, 0};
  void add(std::string_view text);
  bool holds(const PairSet& other) const {
    return (bits[0] & other.bits[0]) == other.bits[0] && (bits[1] & other.bits[1]) == other.bits[1] &&
           (bits[2] & other.bits[2]) == other.bits[2] && (bits[3] & other.bits[3]) == other.bits[3];
  }
};

struct SearchSlot {
  PairSet pairs;
  std::uint64_t timestamp = 0;
  const Document* doc = nullptr;
  std::uint32_t author = 0;
  bool folded_same = true;
  std::string folded;
  std::string_view text() const { return folded_same ? std::string_view(doc->body) : std::string_view(folded); }
};

struct StoredRoom {
  RoomIndex index;
  std::vector<SearchSlot> entries;  // one per document, in document order
  std::uint64_t body_bytes = 0;
  std::optional<std::uint64_t> oldest;
};

// A sender and the name it was indexed with, lower-cased for the author filter.
struct Author {
  std::string sender;
  std::string sender_name;
  std::string folded_sender;
  std::string folded_name;
};

class SearchStore {
 public:
  SearchStore(std::string account_id, std::optional<std::filesystem::path> directory, std::optional<SearchKey> key)
      : account_id(std::move(account_id)), directory(std::move(directory)), key(std::move(key)) {}
  SearchStore(const SearchStore&) = delete;
  SearchStore& operator=(const SearchStore&) = delete;

  const std::string account_id;
  const std::optional<std::filesystem::path> directory;
  const std::optional<SearchKey> key;
  std::atomic<bool> closed{false};

  bool memory_only() const { return !directory || !key; }

  // Holds the store's lock; everything in `rooms` and the authors is read and changed through it.
  // A holder that leaves by an exception breaks the lock for good.
  class Guard {
   public:
    Guard(Guard&&) = default;
    ~Guard();
    std::map<std::string, StoredRoom>& rooms() { return store_->rooms_; }
    SearchStore& store() { return *store_; }
    // The number of an author, added when new.
    std::uint32_t author(const std::string& sender, const std::string& sender_name);
    const std::vector<Author>& authors() const { return store_->authors_; }

   private:
    friend class SearchStore;
    Guard(SearchStore* store, std::unique_lock<std::mutex> lock) : store_(store), lock_(std::move(lock)) {}
    SearchStore* store_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_ = std::uncaught_exceptions();
  };
  // Fails with "Search index is unavailable" once the lock is broken.
  Result<Guard> lock();

 private:
  std::mutex mutex_;
  bool broken_ = false;
  std::map<std::string, StoredRoom> rooms_;
  std::vector<Author> authors_;
  std::unordered_map<std::string, std::uint32_t> author_numbers_;
};

using SearchStoreHandle = std::shared_ptr<SearchStore>;

// Recomputes the entries of a room after its documents changed; `changed` names the event ids whose
// documents were added or replaced (the others are taken over from the old entries).
void refresh_room_slots(SearchStore::Guard& guard, StoredRoom& room, const std::set<std::string>* changed);
// The folds and pairs of every document of a room, without the lock (a room being loaded);
// `assign_room_authors` then numbers the authors under the lock.
void prepare_room_slots(StoredRoom& room);
void assign_room_authors(SearchStore::Guard& guard, StoredRoom& room);

}  // namespace tovren::search
