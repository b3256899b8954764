// The account's local search index: every conversation's RoomIndex in memory, mirrored to one
// encrypted file per conversation unless the store runs in memory only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "search/document_text.h"
#include "search/vocabulary.h"
#include "search/word_index.h"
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

// A sender and the name it was indexed with, lower-cased for the author filter.
struct Author {
  std::string sender;
  std::string sender_name;
  std::string folded_sender;
  std::string folded_name;
};

// One document in its conversation's columns; its key, event id and body are in the
// conversation's DocumentText under the same position.
#pragma pack(push, 4)
struct DocEntry {
  std::uint64_t timestamp = 0;
  std::uint32_t author : 31 = 0;   // number in the store's authors
  std::uint32_t formatted : 1 = 0;  // Document::formatted
};
#pragma pack(pop)

// A conversation's RoomIndex as the store keeps it: its documents in event id order as columns
// (no allocation per document), with the words of the bodies indexed.
struct StoredRoom {
  std::string room_id;
  std::string room_name;
  bool reached_start = false;
  std::set<std::string> locked_events;
  bool truncated = false;
  std::set<std::string> redacted;

  std::uint32_t slot = 0;  // the conversation's number in the store and its vocabulary
  DocumentText text;
  std::vector<DocEntry> docs;  // ascending byte order of the key
  WordIndex words;
  std::uint64_t body_bytes = 0;
  std::optional<std::uint64_t> oldest;
  std::uint64_t newest = 0;

  std::size_t size() const { return docs.size(); }
  std::string key(std::size_t i) const { return text.key(i); }
  std::string event_id(std::size_t i) const { return text.event_id(i); }
  // Valid until `reader` reads again.
  std::string_view body(std::size_t i, BodyReader& reader) const { return reader.body(text, i); }
  // The position of the document under `key`, if any.
  std::optional<std::size_t> find(std::string_view key) const { return text.find(key); }

  // Appends a document; keys must come in ascending order. `finish` then counts the bodies and
  // indexes their words, to be numbered in the store's vocabulary when the store takes the room.
  void append(std::string_view key, std::string_view event_id, std::string_view body, std::uint64_t timestamp,
              std::uint32_t author, bool formatted = false);
  // `body` gives the bodies as they were appended, when the caller still has them, so that they
  // need not be read back from their blocks.
  void finish(const std::function<std::string_view(std::size_t)>& body = {});
  // The same after a change of the documents of a room in the store, reading only the new ones
  // (WordIndex::update).
  void finish(Vocabulary& vocabulary, const std::vector<std::uint32_t>& renumber, const std::vector<std::uint32_t>& added);
  // The same for a room whose text and words were read back whole from its file.
  void finish_restored();

  RoomIndex to_index(const std::vector<Author>& authors) const;
};

// A conversation as a search counts it, kept by slot beside the others.
struct RoomSummary {
  const StoredRoom* room = nullptr;
  std::uint64_t newest = 0;
  std::optional<std::uint64_t> oldest;
  std::uint32_t documents = 0;
  std::uint32_t locked = 0;
  bool complete = false;  // reached its start, not truncated, nothing locked
  bool truncated = false;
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
    const std::map<std::string, StoredRoom>& rooms() const { return store_->rooms_; }
    // The conversation's record, made empty when the store has none; what the holder changes in
    // it is summed up for searches when the lock is released.
    StoredRoom& room(const std::string& room_id);
    // Replaces every conversation by `rooms`, whose words are built but not numbered yet.
    void install(std::map<std::string, StoredRoom> rooms);
    void clear();
    Vocabulary& vocabulary() { return store_->vocabulary_; }
    const Vocabulary& vocabulary() const { return store_->vocabulary_; }
    // By slot: what a search needs of each conversation, without visiting it.
    const std::vector<RoomSummary>& summaries() const { return store_->summaries_; }
    SearchStore& store() { return *store_; }
    // The number of an author, added when new.
    std::uint32_t author(const std::string& sender, const std::string& sender_name);
    const std::vector<Author>& authors() const { return store_->authors_; }

   private:
    friend class SearchStore;
    Guard(SearchStore* store, std::unique_lock<std::mutex> lock) : store_(store), lock_(std::move(lock)) {}
    SearchStore* store_;
    std::vector<std::uint32_t> touched_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_ = std::uncaught_exceptions();
  };
  // Fails with "Search index is unavailable" once the lock is broken.
  Result<Guard> lock();

 private:
  std::mutex mutex_;
  bool broken_ = false;
  std::map<std::string, StoredRoom> rooms_;
  std::vector<RoomSummary> summaries_;
  Vocabulary vocabulary_;
  std::vector<Author> authors_;
  std::unordered_map<std::string, std::uint32_t> author_numbers_;
  std::string author_key_;
};

using SearchStoreHandle = std::shared_ptr<SearchStore>;

}  // namespace tovren::search
