// The folded words of one conversation's documents, each kept once with the documents that hold
// it. A query word is looked for inside these words instead of inside every folded body: since a
// query word holds no white space, a body contains it exactly when one of the body's words does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::search {

class WordTable;

class WordIndex {
 public:
  // Indexes documents 0 .. count - 1 of a conversation, `body(i)` giving the body of document i.
  void build(std::size_t count, const std::function<std::string_view(std::size_t)>& body);
  // The same after the documents changed, without reading the kept ones again: `renumber` gives
  // each former document's new number (or `gone`), `added` the numbers of the new documents.
  static constexpr std::uint32_t gone = 0xFFFFFFFF;
  void update(const std::vector<std::uint32_t>& renumber, const std::vector<std::uint32_t>& added,
              const std::function<std::string_view(std::size_t)>& body);
  void clear() { *this = WordIndex{}; }
  // Sets the bit of every document holding a word that contains `word` (one bit per document,
  // `bits` sized for the conversation's documents).
  void mark_documents(std::string_view word, std::vector<std::uint64_t>& bits) const;
  // The number of documents holding a word that contains `word`; `bits` (zeroed, sized as for
  // mark_documents) is used when more than one word does.
  std::size_t count_documents(std::string_view word, std::vector<std::uint64_t>& bits) const;
  std::size_t word_count() const { return word_starts_.empty() ? 0 : word_starts_.size() - 1; }

 private:
  // Appends (word number << 32 | document) for every distinct word of each document in `docs`.
  void add_documents(WordTable& table, const std::vector<std::uint32_t>& docs,
                     const std::function<std::string_view(std::size_t)>& body, std::vector<std::uint64_t>& pairs);
  // Lays out the postings of `pairs` (used up), dropping words no document holds.
  void lay_out(std::vector<std::uint64_t>& pairs);
  // Calls `found` with the number of each word that contains `word`, in word order.
  template <typename F>
  void for_each_word_containing(std::string_view word, F&& found) const;
  // Calls `found` with each document holding word `n`, in ascending order.
  template <typename F>
  void for_each_document(std::size_t n, F&& found) const;

  std::string words_;                         // every word followed by a line feed
  std::vector<std::uint32_t> word_starts_;    // where each word starts, then the end
  std::vector<std::uint32_t> posting_starts_; // where each word's documents start in `postings_`, then the end
  // Each word's documents ascending, as LEB128 gaps: the first document, then each one less the one
  // before. Most gaps are below 128, so most documents take one byte.
  std::vector<std::uint8_t> postings_;
};

}  // namespace tovren::search
