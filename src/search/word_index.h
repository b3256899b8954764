// The words of one conversation's documents, each with the documents that hold it. The words are
// numbered in the store's vocabulary, which knows for every word the conversations holding it; a
// query word is looked for in the vocabulary once, not in every conversation's words.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/vocabulary.h"

namespace tovren::search {

class WordTable;

class WordIndex {
 public:
  // Indexes documents 0 .. count - 1 of a conversation, `body(i)` giving the body of document i,
  // with words of its own, so that conversations can be indexed side by side away from the store;
  // attach() then numbers them in the store's vocabulary.
  void build(std::size_t count, const std::function<std::string_view(std::size_t)>& body);
  // Numbers the built words in `vocabulary` and records there that conversation `slot` holds them.
  void attach(Vocabulary& vocabulary, std::uint32_t slot) { attach(vocabulary, slot, {}); }
  // The attached index after the documents changed, without reading the kept ones again:
  // `renumber` gives each former document's new number (or `gone`), `added` the numbers of the new
  // documents; the vocabulary follows.
  static constexpr std::uint32_t gone = 0xFFFFFFFF;
  void update(Vocabulary& vocabulary, std::uint32_t slot, const std::vector<std::uint32_t>& renumber,
              const std::vector<std::uint32_t>& added, const std::function<std::string_view(std::size_t)>& body);
  void clear() { *this = WordIndex{}; }
  // An attached index as bytes of its own: each word's text (from `vocabulary`) and documents. A
  // restored index is built, as after build(), and attach() numbers its words; restore() takes the
  // bytes from the front of `in` and checks that each word is a word of the index (not empty, no
  // line feed) and each document one of the conversation's `documents`, leaving the index empty
  // when not.
  void save(std::string& out, const Vocabulary& vocabulary) const;
  bool restore(std::string_view& in, std::size_t documents);

  // The word numbers the conversation holds, ascending.
  std::span<const std::uint32_t> words() const { return words_; }
  // Sets the bit of every document holding the word at `position` in words() (one bit per
  // document, `bits` sized for the conversation's documents).
  void mark_position(std::size_t position, std::vector<std::uint64_t>& bits) const { mark_position(position, bits.data()); }
  void mark_position(std::size_t position, std::uint64_t* bits) const;
  // Asks the processor for what mark_position(position) reads first, some time ahead of the call:
  // where the word's documents start, and (once that is in) the documents themselves.
  void prefetch_start(std::size_t position) const { __builtin_prefetch(posting_starts_.data() + position); }
  void prefetch_postings(std::size_t position) const { __builtin_prefetch(postings_.data() + posting_starts_[position]); }

 private:
  void attach(Vocabulary& vocabulary, std::uint32_t slot, const std::vector<std::uint32_t>& previous);
  // Appends (word number << 32 | document) for every distinct word of each document in `docs`.
  void add_documents(WordTable& table, const std::vector<std::uint32_t>& docs,
                     const std::function<std::string_view(std::size_t)>& body, std::vector<std::uint64_t>& pairs);
  // Lays out the postings of `pairs` (used up) over the built words, dropping words no document holds.
  void lay_out(std::vector<std::uint64_t>& pairs);

  // Between build() and attach(): the words themselves, each followed by a line feed, and where
  // each starts, then the end.
  std::string built_words_;
  std::vector<std::uint32_t> built_starts_;
  std::vector<std::uint32_t> words_;          // word numbers in the vocabulary, ascending
  std::vector<std::uint32_t> posting_starts_; // where each word's documents start in `postings_`, then the end
  // Each word's documents ascending, as LEB128 gaps: the first document, then each one less the one
  // before. Most gaps are below 128, so most documents take one byte.
  std::vector<std::uint8_t> postings_;
};

}  // namespace tovren::search
