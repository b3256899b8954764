#include "search/word_index.h"

#include <string.h>

#include <algorithm>

#include "search/text_fold.h"

namespace tovren::search {

// Open addressing over word numbers; the words themselves stay in the index's text.
class WordTable {
 public:
  WordTable(std::string& words, std::vector<std::uint32_t>& starts) : words_(words), starts_(starts) { slots_.resize(1024); }

  std::uint32_t number(std::string_view word) {
    if ((starts_.size() + 1) * 2 > slots_.size()) grow();
    std::size_t at = std::hash<std::string_view>{}(word) & (slots_.size() - 1);
    while (const std::uint32_t slot = slots_[at]) {
      if (text(slot - 1) == word) return slot - 1;
      at = (at + 1) & (slots_.size() - 1);
    }
    const auto n = static_cast<std::uint32_t>(starts_.size());
    starts_.push_back(static_cast<std::uint32_t>(words_.size()));
    words_.append(word).push_back('\n');
    slots_[at] = n + 1;
    return n;
  }

 private:
  std::string_view text(std::uint32_t n) const {
    const std::uint32_t start = starts_[n];
    const std::uint32_t end = n + 1 < starts_.size() ? starts_[n + 1] - 1 : static_cast<std::uint32_t>(words_.size()) - 1;
    return std::string_view(words_).substr(start, end - start);
  }
  void grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    for (std::uint32_t slot : old) {
      if (!slot) continue;
      std::size_t at = std::hash<std::string_view>{}(text(slot - 1)) & (slots_.size() - 1);
      while (slots_[at]) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }

  std::string& words_;
  std::vector<std::uint32_t>& starts_;
  std::vector<std::uint32_t> slots_;
};

void WordIndex::add_documents(WordTable& table, const std::vector<std::uint32_t>& docs,
                              const std::function<std::string_view(std::size_t)>& body, std::vector<std::uint64_t>& pairs) {
  std::string scratch;
  std::vector<std::string_view> found;
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t i : docs) {
    folded_words(body(i), scratch, found);
    numbers.clear();
    for (std::string_view w : found) numbers.push_back(table.number(w));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (std::uint32_t n : numbers) pairs.push_back(std::uint64_t{n} << 32 | i);
  }
}

void WordIndex::lay_out(std::vector<std::uint64_t>& pairs) {
  const std::size_t words = word_starts_.size();
  word_starts_.push_back(static_cast<std::uint32_t>(words_.size()));
  std::vector<std::uint32_t> counts(words, 0);
  for (std::uint64_t p : pairs) ++counts[p >> 32];
  // Words that no document holds any more go, the others are numbered again in their order.
  std::vector<std::uint32_t> renumber(words, gone);
  std::string kept;
  std::vector<std::uint32_t> kept_starts;
  kept.reserve(words_.size());
  kept_starts.reserve(words + 1);
  for (std::size_t w = 0; w < words; ++w) {
    if (!counts[w]) continue;
    renumber[w] = static_cast<std::uint32_t>(kept_starts.size());
    kept_starts.push_back(static_cast<std::uint32_t>(kept.size()));
    kept.append(words_, word_starts_[w], word_starts_[w + 1] - word_starts_[w]);
  }
  const std::size_t live = kept_starts.size();
  kept_starts.push_back(static_cast<std::uint32_t>(kept.size()));
  words_ = std::move(kept);
  word_starts_ = std::move(kept_starts);
  // The documents of each word, grouped by word, then each group ascending and written as gaps.
  std::vector<std::uint32_t> group_starts(live + 1, 0);
  for (std::size_t w = 0; w < words; ++w)
    if (counts[w]) group_starts[renumber[w] + 1] = counts[w];
  for (std::size_t w = 0; w < live; ++w) group_starts[w + 1] += group_starts[w];
  std::vector<std::uint32_t> fill(group_starts.begin(), group_starts.end() - 1);
  std::vector<std::uint32_t> grouped(pairs.size());
  for (std::uint64_t p : pairs) grouped[fill[renumber[p >> 32]]++] = static_cast<std::uint32_t>(p & 0xFFFFFFFF);
  std::vector<std::uint64_t>().swap(pairs);
  posting_starts_.assign(live + 1, 0);
  postings_.clear();
  postings_.reserve(grouped.size() + grouped.size() / 4);
  for (std::size_t w = 0; w < live; ++w) {
    const auto from = grouped.begin() + group_starts[w], to = grouped.begin() + group_starts[w + 1];
    // Kept documents come before added ones after an update.
    if (!std::is_sorted(from, to)) std::sort(from, to);
    std::uint32_t previous = 0;
    for (auto it = from; it != to; ++it) {
      for (std::uint32_t gap = *it - previous; ; gap >>= 7) {
        if (gap < 0x80) {
          postings_.push_back(static_cast<std::uint8_t>(gap));
          break;
        }
        postings_.push_back(static_cast<std::uint8_t>((gap & 0x7F) | 0x80));
      }
      previous = *it;
    }
    posting_starts_[w + 1] = static_cast<std::uint32_t>(postings_.size());
  }
  words_.shrink_to_fit();
  postings_.shrink_to_fit();
}

template <typename F>
void WordIndex::for_each_document(std::size_t n, F&& found) const {
  const std::uint8_t* at = postings_.data() + posting_starts_[n];
  const std::uint8_t* const end = postings_.data() + posting_starts_[n + 1];
  std::uint32_t doc = 0;
  while (at < end) {
    std::uint32_t gap = *at++;
    if (gap & 0x80) {
      gap &= 0x7F;
      for (int shift = 7;; shift += 7) {
        const std::uint32_t byte = *at++;
        gap |= (byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
      }
    }
    doc += gap;
    found(doc);
  }
}

void WordIndex::build(std::size_t count, const std::function<std::string_view(std::size_t)>& body) {
  clear();
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = static_cast<std::uint32_t>(i);
  {
    WordTable table(words_, word_starts_);
    add_documents(table, all, body, pairs);
  }
  lay_out(pairs);
}

void WordIndex::update(const std::vector<std::uint32_t>& renumber, const std::vector<std::uint32_t>& added,
                       const std::function<std::string_view(std::size_t)>& body) {
  WordIndex old = std::move(*this);
  clear();
  std::vector<std::uint64_t> pairs;
  {
    WordTable table(words_, word_starts_);
    // The former words keep their numbers, so their postings carry over as they are.
    for (std::size_t w = 0; w < old.word_count(); ++w) {
      table.number(std::string_view(old.words_).substr(old.word_starts_[w], old.word_starts_[w + 1] - old.word_starts_[w] - 1));
      old.for_each_document(w, [&](std::uint32_t doc) {
        if (renumber[doc] != gone) pairs.push_back(std::uint64_t{w} << 32 | renumber[doc]);
      });
    }
    add_documents(table, added, body, pairs);
  }
  lay_out(pairs);
}

template <typename F>
void WordIndex::for_each_word_containing(std::string_view word, F&& found) const {
  if (word.empty() || words_.empty()) return;
  const char* base = words_.data();
  std::size_t from = 0;
  while (from < words_.size()) {
    const void* hit = ::memmem(base + from, words_.size() - from, word.data(), word.size());
    if (!hit) break;
    const auto at = static_cast<std::uint32_t>(static_cast<const char*>(hit) - base);
    // The word holding the hit; a query word never spans the line feed between two words.
    const std::size_t n = static_cast<std::size_t>(std::upper_bound(word_starts_.begin(), word_starts_.end(), at) - word_starts_.begin()) - 1;
    found(n);
    from = word_starts_[n + 1];
  }
}

void WordIndex::mark_documents(std::string_view word, std::vector<std::uint64_t>& bits) const {
  for_each_word_containing(word, [&](std::size_t n) {
    for_each_document(n, [&](std::uint32_t doc) { bits[doc >> 6] |= std::uint64_t{1} << (doc & 63); });
  });
}

std::size_t WordIndex::count_documents(std::string_view word, std::vector<std::uint64_t>& bits) const {
  // A document holds each of its words once, so one containing word's postings are the count.
  std::size_t first = 0, words = 0;
  for_each_word_containing(word, [&](std::size_t n) {
    if (!words++) first = n;
  });
  if (words <= 1) {
    // Every document's gap ends in one byte below 128.
    std::size_t count = 0;
    for (std::uint32_t p = words ? posting_starts_[first] : 0; p < (words ? posting_starts_[first + 1] : 0); ++p) count += postings_[p] < 0x80;
    return count;
  }
  mark_documents(word, bits);
  std::size_t count = 0;
  for (std::uint64_t b : bits) count += static_cast<std::size_t>(__builtin_popcountll(b));
  return count;
}

}  // namespace tovren::search
