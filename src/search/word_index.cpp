#include "search/word_index.h"

#include <string.h>

#include <algorithm>

#include "search/text_fold.h"

namespace tovren::search {

namespace {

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

}  // namespace

void WordIndex::build(std::size_t count, const std::function<std::string_view(std::size_t)>& body) {
  clear();
  std::vector<std::uint64_t> pairs;  // word number << 32 | document
  {
    WordTable table(words_, word_starts_);
    std::string scratch;
    std::vector<std::string_view> found;
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < count; ++i) {
      folded_words(body(i), scratch, found);
      numbers.clear();
      for (std::string_view w : found) numbers.push_back(table.number(w));
      std::sort(numbers.begin(), numbers.end());
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
      for (std::uint32_t n : numbers) pairs.push_back(std::uint64_t{n} << 32 | i);
    }
  }
  const std::size_t words = word_starts_.size();
  word_starts_.push_back(static_cast<std::uint32_t>(words_.size()));
  posting_starts_.assign(words + 1, 0);
  for (std::uint64_t p : pairs) ++posting_starts_[(p >> 32) + 1];
  for (std::size_t w = 0; w < words; ++w) posting_starts_[w + 1] += posting_starts_[w];
  std::vector<std::uint32_t> fill(posting_starts_.begin(), posting_starts_.end() - 1);
  const bool narrow = count <= 65'536;
  if (narrow) narrow_.resize(pairs.size());
  else wide_.resize(pairs.size());
  for (std::uint64_t p : pairs) {
    const std::uint32_t at = fill[p >> 32]++;
    if (narrow) narrow_[at] = static_cast<std::uint16_t>(p & 0xFFFFFFFF);
    else wide_[at] = static_cast<std::uint32_t>(p & 0xFFFFFFFF);
  }
  words_.shrink_to_fit();
  word_starts_.shrink_to_fit();
}

void WordIndex::mark_documents(std::string_view word, std::vector<std::uint64_t>& bits) const {
  if (word.empty() || words_.empty()) return;
  const char* base = words_.data();
  std::size_t from = 0;
  while (from < words_.size()) {
    const void* hit = ::memmem(base + from, words_.size() - from, word.data(), word.size());
    if (!hit) break;
    const auto at = static_cast<std::uint32_t>(static_cast<const char*>(hit) - base);
    // The word holding the hit; a query word never spans the line feed between two words.
    const std::size_t n = static_cast<std::size_t>(std::upper_bound(word_starts_.begin(), word_starts_.end(), at) - word_starts_.begin()) - 1;
    if (!narrow_.empty())
      for (std::uint32_t p = posting_starts_[n]; p < posting_starts_[n + 1]; ++p) bits[narrow_[p] >> 6] |= std::uint64_t{1} << (narrow_[p] & 63);
    else
      for (std::uint32_t p = posting_starts_[n]; p < posting_starts_[n + 1]; ++p) bits[wide_[p] >> 6] |= std::uint64_t{1} << (wide_[p] & 63);
    from = word_starts_[n + 1];
  }
}

}  // namespace tovren::search
