// The folded words of the whole store, each kept once with the conversations that hold it and in
// how many of their documents. A query word is looked for once, in these words, and only the
// conversations holding a word that contains it are visited.
#pragma once

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::search {

struct RoomCount {
  std::uint32_t slot;       // the conversation's number in the store
  std::uint32_t documents;  // how many of its documents hold the word
  std::uint32_t position;   // the word's place among the conversation's words (WordIndex::words())
  std::uint32_t first;      // the lowest document holding it: the only one when `documents` is 1
};

class Vocabulary {
 public:
  Vocabulary() { clear(); }
  // The number of `word`, added when new; a word no conversation holds yet is dropped again by
  // the first set_documents that leaves it without any.
  std::uint32_t number(std::string_view word);
  std::string_view word(std::uint32_t n) const;
  // Conversation `slot` holds word `n` in `documents` documents (0: in none any more), at
  // `position` among its words, the lowest of them being document `first`.
  void set_documents(std::uint32_t n, std::uint32_t slot, std::uint32_t documents, std::uint32_t position = 0,
                     std::uint32_t first = 0);
  // The conversations holding word `n`, ascending by slot.
  const std::vector<RoomCount>& rooms(std::uint32_t n) const { return rooms_[n]; }
  // Calls `found` with the number of each word that contains `word`.
  template <typename F>
  void for_each_word_containing(std::string_view word, F&& found) const;
  // One more than the highest word number in use, for tables indexed by word.
  std::size_t capacity() const { return place_.size(); }
  std::size_t size() const { return live_; }
  void clear();

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFF;
  std::size_t hash_slot(std::string_view word) const;
  void grow_table();
  void erase_from_table(std::uint32_t n);
  void drop(std::uint32_t n);
  void compact();

  // Every word followed by a line feed, in the order they came; a dropped word's bytes become line
  // feeds, which no query word holds, until the text is compacted.
  std::string text_;
  std::vector<std::uint32_t> starts_;   // where each entry of the text starts, ascending
  std::vector<std::uint32_t> numbers_;  // the word number of each entry
  std::vector<std::uint32_t> place_;    // by word number: its entry, or `none` once dropped
  std::vector<std::vector<RoomCount>> rooms_;  // by word number
  std::vector<std::uint32_t> free_;     // dropped numbers, given to new words
  std::vector<std::uint32_t> table_;    // open addressing: word number + 1, 0 for empty
  std::size_t live_ = 0;
  std::size_t dead_bytes_ = 0;
};

template <typename F>
void Vocabulary::for_each_word_containing(std::string_view word, F&& found) const {
  if (word.empty()) return;
  const char* base = text_.data();
  std::size_t from = 0;
  while (from < text_.size()) {
    const void* hit = ::memmem(base + from, text_.size() - from, word.data(), word.size());
    if (!hit) break;
    const auto at = static_cast<std::uint32_t>(static_cast<const char*>(hit) - base);
    // The entry holding the hit; a query word never spans the line feed after a word.
    const std::size_t e = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
    found(numbers_[e]);
    from = e + 1 < starts_.size() ? starts_[e + 1] : text_.size();
  }
}

}  // namespace tovren::search
