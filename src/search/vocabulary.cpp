/*
 * Gives each distinct word of the store a number and records which conversations hold it. number
 * finds or adds a word through the hash table, set_documents then records its counts, and the word
 * is dropped when its last conversation lets go of it. A number keeps its meaning while its word
 * lives, through table growth and compaction, but can go to another word after a drop, so callers
 * must not keep it past that.
 */
#include "search/vocabulary.h"

#include <functional>

namespace tovren::search {

void Vocabulary::clear() {
  text_.clear();
  starts_.clear();
  numbers_.clear();
  place_.clear();
  rooms_.clear();
  free_.clear();
  table_.assign(1024, 0);
  live_ = 0;
  dead_bytes_ = 0;
}

std::string_view Vocabulary::word(std::uint32_t n) const {
  const std::uint32_t e = place_[n];
  const std::size_t start = starts_[e];
  const std::size_t end = (e + 1 < starts_.size() ? starts_[e + 1] : text_.size()) - 1;
  return std::string_view(text_).substr(start, end - start);
}

std::size_t Vocabulary::hash_slot(std::string_view word) const {
  return std::hash<std::string_view>{}(word) & (table_.size() - 1);
}

std::uint32_t Vocabulary::number(std::string_view w) {
  // At most half the slots are taken, so probing reaches an empty one: 512 words fit in 1024
  // slots, and the next call doubles the table. Growth comes before hashing because the slot
  // depends on the table's size.
  if ((live_ + 1) * 2 > table_.size()) grow_table();
  std::size_t at = hash_slot(w);
  while (const std::uint32_t slot = table_[at]) {
    if (word(slot - 1) == w) return slot - 1;
    at = (at + 1) & (table_.size() - 1);
  }
  std::uint32_t n;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
  } else {
    n = static_cast<std::uint32_t>(place_.size());
    place_.push_back(none);
    rooms_.emplace_back();
  }
  place_[n] = static_cast<std::uint32_t>(starts_.size());
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  numbers_.push_back(n);
  text_.append(w).push_back('\n');
  table_[at] = n + 1;
  ++live_;
  return n;
}

void Vocabulary::grow_table() {
  table_.assign(table_.size() * 2, 0);
  for (std::uint32_t n = 0; n < place_.size(); ++n) {
    if (place_[n] == none) continue;
    std::size_t at = hash_slot(word(n));
    while (table_[at]) at = (at + 1) & (table_.size() - 1);
    table_[at] = n + 1;
  }
}

// Linear probing without tombstones: the entries after the emptied slot move back where their
// probe allows it.
void Vocabulary::erase_from_table(std::uint32_t n) {
  const std::size_t mask = table_.size() - 1;
  std::size_t hole = hash_slot(word(n));
  while (table_[hole] != n + 1) hole = (hole + 1) & mask;
  for (std::size_t next = hole;;) {
    next = (next + 1) & mask;
    if (!table_[next]) {
      table_[hole] = 0;
      return;
    }
    // An entry whose home lies after the hole, up to the entry itself, must stay where it is.
    const std::size_t home = hash_slot(word(table_[next] - 1));
    // With the hole at 5 and an entry at 7, a home of 6 keeps it there, while a home of 5 moves it
    // into the hole, since a lookup would stop at the empty slot. The second form covers a hole
    // and an entry on either side of the table's end.
    if (hole <= next ? (hole < home && home <= next) : (hole < home || home <= next)) continue;
    table_[hole] = table_[next];
    hole = next;
  }
}

void Vocabulary::set_documents(std::uint32_t n, std::uint32_t slot, std::uint32_t documents, std::uint32_t position,
                               std::uint32_t first) {
  std::vector<RoomCount>& list = rooms_[n];
  auto it = std::lower_bound(list.begin(), list.end(), slot, [](const RoomCount& r, std::uint32_t s) { return r.slot < s; });
  const bool held = it != list.end() && it->slot == slot;
  if (documents) {
    if (held) *it = RoomCount{slot, documents, position, first};
    else list.insert(it, RoomCount{slot, documents, position, first});
    return;
  }
  if (held) list.erase(it);
  // Also reached with nothing to erase, for a word just numbered and held by no conversation. `n`
  // must be a live number.
  if (list.empty()) drop(n);
}

void Vocabulary::drop(std::uint32_t n) {
  // The table entry goes first: finding it hashes the word, whose bytes are overwritten below.
  erase_from_table(n);
  const std::uint32_t e = place_[n];
  const std::size_t end = e + 1 < starts_.size() ? starts_[e + 1] : text_.size();
  std::fill(text_.begin() + starts_[e], text_.begin() + static_cast<std::ptrdiff_t>(end), '\n');
  dead_bytes_ += end - starts_[e];
  std::vector<RoomCount>().swap(rooms_[n]);
  place_[n] = none;
  free_.push_back(n);
  --live_;
  if (dead_bytes_ > 65'536 && dead_bytes_ * 2 > text_.size()) compact();
}

// Writes the text again without the dropped words; the numbers stay.
void Vocabulary::compact() {
  std::string text;
  std::vector<std::uint32_t> starts, numbers;
  text.reserve(text_.size() - dead_bytes_);
  starts.reserve(live_);
  numbers.reserve(live_);
  for (std::size_t e = 0; e < starts_.size(); ++e) {
    const std::uint32_t n = numbers_[e];
    // A reused number still stands in `numbers_` at its old entry; its place names the new one, so
    // the old entry is skipped.
    if (place_[n] != e) continue;
    const std::string_view w = word(n);
    place_[n] = static_cast<std::uint32_t>(starts.size());
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    numbers.push_back(n);
    text.append(w).push_back('\n');
  }
  text_ = std::move(text);
  starts_ = std::move(starts);
  numbers_ = std::move(numbers);
  dead_bytes_ = 0;
}

}  // namespace tovren::search
