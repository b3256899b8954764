#include "search/search_store.h"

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
  s.complete = room.reached_start && !room.truncated && room.locked_events.empty();
  s.truncated = room.truncated;
  return s;
}

}  // namespace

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
  if (touched_.empty() || touched_.back() != room.slot) touched_.push_back(room.slot);
  return room;
}

void SearchStore::Guard::install(std::map<std::string, StoredRoom> rooms) {
  clear();
  store_->rooms_ = std::move(rooms);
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
  touched_.clear();
}

Result<SearchStore::Guard> SearchStore::lock() {
  std::unique_lock<std::mutex> held(mutex_);
  if (broken_) return fail(store_unavailable_text);
  return Guard(this, std::move(held));
}

std::uint32_t SearchStore::Guard::author(const std::string& sender, const std::string& sender_name) {
  std::string key;
  key.reserve(sender.size() + sender_name.size() + 1);
  key.append(sender).push_back('\0');
  key.append(sender_name);
  auto [it, added] = store_->author_numbers_.try_emplace(std::move(key), static_cast<std::uint32_t>(store_->authors_.size()));
  if (added) store_->authors_.push_back({sender, sender_name, lower_whole(sender), lower_whole(sender_name)});
  return it->second;
}

std::optional<std::size_t> StoredRoom::find(std::string_view k) const {
  std::size_t lo = 0, hi = docs.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (key(mid) < k) lo = mid + 1;
    else hi = mid;
  }
  if (lo < docs.size() && key(lo) == k) return lo;
  return std::nullopt;
}

namespace {

void append_size(std::string& text, std::size_t n) {
  for (; n >= 0x80; n >>= 7) text.push_back(static_cast<char>((n & 0x7F) | 0x80));
  text.push_back(static_cast<char>(n));
}

std::size_t read_size(const char*& at) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    n |= std::size_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return n;
  }
}

}  // namespace

StoredRoom::Parts StoredRoom::parts(std::size_t i) const {
  const char* at = text.data() + docs[i].offset;
  const std::size_t key_size = read_size(at);
  const std::size_t id_size = read_size(at);
  const std::size_t body_size = read_size(at);
  const std::string_view k(at, key_size);
  at += key_size;
  std::string_view id = k;
  if (id_size) {
    id = std::string_view(at, id_size - 1);
    at += id_size - 1;
  }
  return {k, id, std::string_view(at, body_size)};
}

void StoredRoom::append(std::string_view k, std::string_view event_id, std::string_view body, std::uint64_t timestamp,
                        std::uint32_t author) {
  DocEntry d;
  d.timestamp = timestamp;
  d.offset = static_cast<std::uint32_t>(text.size());
  d.author = author;
  const bool same = event_id == k;
  append_size(text, k.size());
  append_size(text, same ? 0 : event_id.size() + 1);
  append_size(text, body.size());
  text.append(k);
  if (!same) text.append(event_id);
  text.append(body);
  docs.push_back(d);
}

namespace {

void count_bodies(StoredRoom& room) {
  room.text.shrink_to_fit();
  room.docs.shrink_to_fit();
  room.body_bytes = 0;
  room.oldest.reset();
  room.newest = 0;
  for (std::size_t i = 0; i < room.docs.size(); ++i) {
    const DocEntry& d = room.docs[i];
    room.body_bytes += room.body(i).size();
    room.newest = std::max(room.newest, d.timestamp);
    if (!room.oldest || d.timestamp < *room.oldest) room.oldest = d.timestamp;
  }
}

}  // namespace

void StoredRoom::finish() {
  count_bodies(*this);
  words.build(docs.size(), [this](std::size_t i) { return body(i); });
}

void StoredRoom::finish(Vocabulary& vocabulary, const std::vector<std::uint32_t>& renumber, const std::vector<std::uint32_t>& added) {
  count_bodies(*this);
  words.update(vocabulary, slot, renumber, added, [this](std::size_t i) { return body(i); });
}

RoomIndex StoredRoom::to_index(const std::vector<Author>& authors) const {
  RoomIndex r{room_id, room_name, {}, reached_start, locked_events, truncated, redacted};
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const Author& a = authors[docs[i].author];
    r.documents.emplace_hint(r.documents.end(), std::string(key(i)),
                             Document{std::string(event_id(i)), a.sender, a.sender_name, std::string(body(i)), docs[i].timestamp});
  }
  return r;
}

RoomIndex room_index_of(SearchStore::Guard& guard, const std::string& room_id) {
  const auto it = guard.rooms().find(room_id);
  if (it == guard.rooms().end()) return RoomIndex{room_id, room_id, {}, false, {}, false, {}};
  return it->second.to_index(guard.authors());
}

}  // namespace tovren::search
