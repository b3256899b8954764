/*
 * Lists, for each word of a conversation, the documents that hold it, packed as gaps of one or
 * more bytes. add_documents collects pairs of word and document, lay_out groups and packs them,
 * and attach swaps the conversation's own text of words for numbers in the shared vocabulary.
 * build and restore stop before that last step, so attach has to come before save, which looks the
 * words up by those numbers; update runs all three. Documents are positions in the conversation,
 * so a change of its documents makes the lists wrong until update has renumbered them.
 */
#include "search/word_index.h"

#include <string.h>

#include <algorithm>

#include "search/column_bytes.h"
#include "search/text_fold.h"

namespace tovren::search {

// Open addressing over word numbers; the words themselves stay in the index's text.
class WordTable {
 public:
  // The table appends to the caller's text and starts, which must stay in step: one start per word
  // and no closing one yet, since number takes the count of starts as the next word's number.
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
    // A word repeated in a body counts once: "a b a" gives 0, 1, 0, then 0, 1 after sorting and
    // removing duplicates. lay_out relies on this, as a repeated pair would become a zero gap.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (std::uint32_t n : numbers) pairs.push_back(std::uint64_t{n} << 32 | i);
  }
}

// Takes the pairs in any order, sorts them by counting and leaves `pairs` empty. With counts 2, 0,
// 1 the words are renumbered 0, gone, 1, the group bounds are 0, 2, 3, and each pair's document
// goes to the next free place of its group.
void WordIndex::lay_out(std::vector<std::uint64_t>& pairs) {
  const std::size_t words = built_starts_.size();
  built_starts_.push_back(static_cast<std::uint32_t>(built_words_.size()));
  std::vector<std::uint32_t> counts(words, 0);
  for (std::uint64_t p : pairs) ++counts[p >> 32];
  // Words that no document holds any more go, the others are numbered again in their order.
  std::vector<std::uint32_t> renumber(words, gone);
  std::string kept;
  std::vector<std::uint32_t> kept_starts;
  kept.reserve(built_words_.size());
  kept_starts.reserve(words + 1);
  for (std::size_t w = 0; w < words; ++w) {
    if (!counts[w]) continue;
    renumber[w] = static_cast<std::uint32_t>(kept_starts.size());
    kept_starts.push_back(static_cast<std::uint32_t>(kept.size()));
    kept.append(built_words_, built_starts_[w], built_starts_[w + 1] - built_starts_[w]);
  }
  const std::size_t live = kept_starts.size();
  kept_starts.push_back(static_cast<std::uint32_t>(kept.size()));
  built_words_ = std::move(kept);
  built_starts_ = std::move(kept_starts);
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
      // Seven bits a byte, lowest first, with the high bit set while more follow. Documents 3 and
      // 200 are gaps 3 and 197, written 03 and C5 01. The first gap counts from 0 and may be 0;
      // later ones are at least 1.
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
  built_words_.shrink_to_fit();
  postings_.shrink_to_fit();
}

namespace {

// Calls `found` with each document of the postings in [at, end), in ascending order.
template <typename F>
void for_each_posting(const std::uint8_t* at, const std::uint8_t* end, F&& found) {
  std::uint32_t doc = 0;
  while (at < end) {
    // No bound is checked inside a gap: lay_out ends each with a byte below 0x80, and restore
    // refuses a list whose last gap runs over.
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

// The first document of non-empty postings: the first gap is the document itself.
std::uint32_t first_document_of(const std::uint8_t* at) {
  std::uint32_t doc = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint32_t byte = *at++;
    doc |= (byte & 0x7F) << shift;
    if (!(byte & 0x80)) return doc;
  }
}

// Every document's gap ends in one byte below 128.
std::uint32_t posting_count(const std::uint8_t* at, const std::uint8_t* end) {
  std::uint32_t count = 0;
  for (; at < end; ++at) count += *at < 0x80;
  return count;
}

}  // namespace

// The words go out as text because their numbers mean nothing outside this vocabulary. Sizes are
// written rather than offsets, and restore adds them up again.
void WordIndex::save(std::string& out, const Vocabulary& vocabulary) const {
  using namespace column_bytes;
  put_number(out, words_.size());
  for (std::size_t w = 0; w < words_.size(); ++w) {
    put_text(out, vocabulary.word(words_[w]));
    put_number(out, posting_starts_[w + 1] - posting_starts_[w]);
  }
  out.append(reinterpret_cast<const char*>(postings_.data()), postings_.size());
}

// Reads what save wrote, checking it on the way; `documents` is the conversation's document count.
// On success the words are in the built text, waiting for attach; on failure the index is left
// empty.
bool WordIndex::restore(std::string_view& in, std::size_t documents) {
  using namespace column_bytes;
  clear();
  std::uint64_t count = 0;
  if (!get_number(in, count, in.size())) return false;
  std::uint64_t postings = 0;
  built_starts_.reserve(static_cast<std::size_t>(count) + 1);
  posting_starts_.reserve(static_cast<std::size_t>(count) + 1);
  posting_starts_.push_back(0);
  for (std::uint64_t w = 0; w < count; ++w) {
    std::string_view text;
    std::uint64_t size = 0;
    if (!get_text(in, text) || text.empty() || text.find('\n') != std::string_view::npos || !get_number(in, size, 0xFFFFFFFFu)) {
      clear();
      return false;
    }
    built_starts_.push_back(static_cast<std::uint32_t>(built_words_.size()));
    built_words_.append(text).push_back('\n');
    postings += size;
    // Starts are kept in 32 bits, so both sums are checked at each word, before they are narrowed.
    if (postings > 0xFFFFFFFFu || built_words_.size() > 0xFFFFFFFFu) {
      clear();
      return false;
    }
    posting_starts_.push_back(static_cast<std::uint32_t>(postings));
  }
  built_starts_.push_back(static_cast<std::uint32_t>(built_words_.size()));
  if (postings > in.size()) {
    clear();
    return false;
  }
  postings_.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(postings));
  in.remove_prefix(static_cast<std::size_t>(postings));
  // Each word's documents ascending, each one of the conversation's, every gap ending in its list.
  for (std::size_t w = 0; w < count; ++w) {
    const std::uint8_t* at = postings_.data() + posting_starts_[w];
    const std::uint8_t* end = postings_.data() + posting_starts_[w + 1];
    std::uint64_t doc = 0;
    // An empty list is refused: attach reads a first document from each word's postings, and a
    // count of 0 would take the word out of the vocabulary.
    bool first = true, fits = at < end;
    while (fits && at < end) {
      std::uint64_t gap = 0;
      int shift = 0;
      for (;; shift += 7) {
        // Shifts 0 to 28 allow five bytes a gap, enough for 32 bits; held in 64 bits, the gap and
        // the sum can't wrap before the range check.
        if (at == end || shift > 28) {
          fits = false;
          break;
        }
        const std::uint8_t byte = *at++;
        gap |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) break;
      }
      if (!fits) break;
      if (!first && gap == 0) fits = false;
      doc += gap;
      first = false;
      if (doc >= documents) fits = false;
    }
    if (!fits) {
      clear();
      return false;
    }
  }
  return true;
}

void WordIndex::build(std::size_t count, const std::function<std::string_view(std::size_t)>& body) {
  clear();
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = static_cast<std::uint32_t>(i);
  {
    WordTable table(built_words_, built_starts_);
    add_documents(table, all, body, pairs);
  }
  lay_out(pairs);
}

// Orders the conversation's words by vocabulary number and moves their postings along. Built words
// b, a with numbers 7 and 3 end as `words_` 3, 7, with the postings of a first. `previous` holds
// the numbers used before and must be ascending.
void WordIndex::attach(Vocabulary& vocabulary, std::uint32_t slot, const std::vector<std::uint32_t>& previous) {
  const std::size_t count = built_starts_.empty() ? 0 : built_starts_.size() - 1;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> numbered(count);  // (word number, built word)
  for (std::size_t w = 0; w < count; ++w) {
    const std::string_view text(built_words_.data() + built_starts_[w], built_starts_[w + 1] - built_starts_[w] - 1);
    numbered[w] = {vocabulary.number(text), static_cast<std::uint32_t>(w)};
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::uint32_t> starts(count + 1, 0);
  std::vector<std::uint8_t> postings;
  postings.reserve(postings_.size());
  words_.assign(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    const auto [n, w] = numbered[k];
    const std::uint8_t* from = postings_.data() + posting_starts_[w];
    const std::uint8_t* to = postings_.data() + posting_starts_[w + 1];
    words_[k] = n;
    postings.insert(postings.end(), from, to);
    starts[k + 1] = static_cast<std::uint32_t>(postings.size());
    // `k` is the position mark_position takes later, so `words_` and the postings must keep the
    // order recorded here.
    vocabulary.set_documents(n, slot, posting_count(from, to), static_cast<std::uint32_t>(k), first_document_of(from));
  }
  // Words the conversation no longer holds leave it in the vocabulary last, so that none of its
  // words is dropped and numbered again while it is still in use here.
  std::size_t k = 0;
  // Both lists ascend, so one pass finds the lost words: with 3, 5, 7 before and 3, 7 now, it
  // reports 5.
  for (std::uint32_t n : previous) {
    while (k < count && words_[k] < n) ++k;
    if (k == count || words_[k] != n) vocabulary.set_documents(n, slot, 0);
  }
  posting_starts_ = std::move(starts);
  postings_ = std::move(postings);
  std::string().swap(built_words_);
  std::vector<std::uint32_t>().swap(built_starts_);
}

void WordIndex::update(Vocabulary& vocabulary, std::uint32_t slot, const std::vector<std::uint32_t>& renumber,
                       const std::vector<std::uint32_t>& added, const std::function<std::string_view(std::size_t)>& body) {
  WordIndex old = std::move(*this);
  clear();
  std::vector<std::uint64_t> pairs;
  {
    WordTable table(built_words_, built_starts_);
    // The former words keep their places, so their postings carry over as they are.
    for (std::size_t w = 0; w < old.words_.size(); ++w) {
      // The words are distinct and the table starts empty, so word `w` gets number `w` again and
      // the pairs below can use it directly. Their text is still in the vocabulary, since this
      // conversation stays counted there until attach.
      table.number(vocabulary.word(old.words_[w]));
      for_each_posting(old.postings_.data() + old.posting_starts_[w], old.postings_.data() + old.posting_starts_[w + 1],
                       [&](std::uint32_t doc) {
                         // With renumber 0, gone, 1 the former document 2 becomes 1, and document
                         // 1 gives no pair; a word that it alone held is then left out by lay_out.
                         if (renumber[doc] != gone) pairs.push_back(std::uint64_t{w} << 32 | renumber[doc]);
                       });
    }
    add_documents(table, added, body, pairs);
  }
  lay_out(pairs);
  attach(vocabulary, slot, old.words_);
}

// Adds to `bits` without clearing it, so several words can be gathered in one set. Document 70
// sets bit 6 of bits[1]; the caller provides room up to the conversation's last document.
void WordIndex::mark_position(std::size_t position, std::uint64_t* bits) const {
  for_each_posting(postings_.data() + posting_starts_[position], postings_.data() + posting_starts_[position + 1],
                   [&](std::uint32_t doc) { bits[doc >> 6] |= std::uint64_t{1} << (doc & 63); });
}

}  // namespace tovren::search
