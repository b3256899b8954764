/*
 * Keeps the rooms in memory behind one mutex, which lock() hands out as a Guard. Writers get a
 * room from the Guard, append documents to it and then call a finish method, which settles its
 * times and word index. Each room has a slot, its position in the summaries, and the Guard
 * refreshes the summaries of touched slots when it is destroyed.
 */
#include "search/search_store.h"
#include "search/test_seams.h"

#include <algorithm>

#include "search/text_fold.h"

namespace tovren::search {

namespace {

RoomSummary summary_of(const StoredRoom& room) {
  RoomSummary s;
  s.room = &room;
  s.newest = room.newest;
  s.oldest = room.oldest;
  s.documents = static_cast<std::uint32_t>(room.size());
  s.locked = static_cast<std::uint32_t>(room.locked_events.size());
  // One locked event is enough to make a room incomplete, even when its start was reached.
  s.complete = room.reached_start && !room.truncated && room.locked_events.empty();
  s.truncated = room.truncated;
  return s;
}

}  // namespace

// A Guard without the lock does nothing here. A higher count of uncaught exceptions than the saved
// one means a change may have stopped halfway, so the store is marked broken and lock() refuses
// from then on.
SearchStore::Guard::~Guard() {
  if (!store_ || !lock_.owns_lock()) return;
  if (std::uncaught_exceptions() > exceptions_) store_->broken_ = true;
  for (std::uint32_t slot : touched_) store_->summaries_[slot] = summary_of(*store_->summaries_[slot].room);
}

StoredRoom& SearchStore::Guard::room(const std::string& room_id) {
  auto [it, added] = store_->rooms_.try_emplace(room_id);
  StoredRoom& room = it->second;
  if (added) {
    room.room_id = room.room_name = room_id;
    room.slot = static_cast<std::uint32_t>(store_->summaries_.size());
    store_->summaries_.push_back(summary_of(room));
  }
  // Only consecutive repeats are skipped; a slot listed twice merely has its summary computed
  // twice.
  if (touched_.empty() || touched_.back() != room.slot) touched_.push_back(room.slot);
  return room;
}

void SearchStore::Guard::install(std::map<std::string, StoredRoom> rooms) {
  clear();
  store_->rooms_ = std::move(rooms);
  // Runs after the move, because summaries keep pointers to the rooms. Slots restart at 0 since
  // clear() emptied the summaries.
  for (auto& [id, room] : store_->rooms_) {
    room.slot = static_cast<std::uint32_t>(store_->summaries_.size());
    room.words.attach(store_->vocabulary_, room.slot);
    store_->summaries_.push_back(summary_of(room));
  }
}

void SearchStore::Guard::clear() {
  store_->rooms_.clear();
  store_->summaries_.clear();
  store_->vocabulary_.clear();
  // Old slots would index past the emptied summaries in the destructor. The author table stays, so
  // author numbers in rooms passed to install keep their meaning.
  touched_.clear();
}

Result<SearchStore::Guard> SearchStore::lock() {
  std::unique_lock<std::mutex> held(mutex_);
  if (broken_) return fail(store_unavailable_text);
  return Guard(this, std::move(held));
}

std::uint32_t SearchStore::Guard::author(const std::string& sender, const std::string& sender_name) {
  // Loading looks up every conversation's authors: the key is built in a buffer kept for it.
  std::string& key = store_->author_key_;
  // The zero byte keeps "ab" with "c" apart from "a" with "bc". A sender under a new name gets a
  // new number.
  key.assign(sender).push_back('\0');
  key.append(sender_name);
  if (const auto it = store_->author_numbers_.find(key); it != store_->author_numbers_.end()) return it->second;
  const auto n = static_cast<std::uint32_t>(store_->authors_.size());
  store_->author_numbers_.emplace(key, n);
  store_->authors_.push_back({sender, sender_name, lower_whole(sender), lower_whole(sender_name)});
  return n;
}

// Text and docs grow together, so one document number serves both.
void StoredRoom::append(std::string_view k, std::string_view event_id, std::string_view body, std::uint64_t timestamp,
                        std::uint32_t author, bool formatted) {
  text.append_key(k, event_id, body.size());
  text.append_body(body);
  docs.push_back({timestamp, author, formatted});
}

namespace {

// Recomputed from nothing: times 30, 10, 20 give newest 30 and oldest 10, while an empty room has
// newest 0 and no oldest.
void count_times(StoredRoom& room) {
  room.text.finish();
  room.docs.shrink_to_fit();
  room.body_bytes = room.text.body_bytes();
  room.oldest.reset();
  room.newest = 0;
  for (const DocEntry& d : room.docs) {
    room.newest = std::max(room.newest, d.timestamp);
    if (!room.oldest || d.timestamp < *room.oldest) room.oldest = d.timestamp;
  }
}

}  // namespace

void StoredRoom::finish(const std::function<std::string_view(std::size_t)>& appended) {
  count_times(*this);
  BodyReader reader;
  // Bodies come from the caller if it supplies them, otherwise they are read back from the
  // finished text.
  if (appended) words.build(docs.size(), appended);
  else words.build(docs.size(), [&](std::size_t i) { return body(i, reader); });
}

void StoredRoom::finish_restored() { count_times(*this); }

void StoredRoom::finish(Vocabulary& vocabulary, const std::vector<std::uint32_t>& renumber, const std::vector<std::uint32_t>& added) {
  count_times(*this);
  BodyReader reader;
  words.update(vocabulary, slot, renumber, added, [&](std::size_t i) { return body(i, reader); });
}

RoomIndex StoredRoom::to_index(const std::vector<Author>& authors) const {
  RoomIndex r{room_id, room_name, {}, reached_start, locked_events, truncated, redacted};
  BodyReader reader;
  for (KeyCursor c(text, 0); !c.done(); c.next()) {
    // The cursor's document number, not its step count, selects the entry in docs and the body.
    const std::size_t i = c.doc();
    const Author& a = authors[docs[i].author];
    r.documents.emplace_hint(r.documents.end(), std::string(c.key()),
                             Document{std::string(c.event_id()), a.sender, a.sender_name, std::string(body(i, reader)), docs[i].timestamp,
                                      docs[i].formatted != 0});
  }
  return r;
}

// An unknown room yields an empty index named after its id, and is not added as Guard::room would
// do.
RoomIndex room_index_of(SearchStore::Guard& guard, const std::string& room_id) {
  const auto it = guard.rooms().find(room_id);
  if (it == guard.rooms().end()) return RoomIndex{room_id, room_id, {}, false, {}, false, {}};
  return it->second.to_index(guard.authors());
}

}  // namespace tovren::search
