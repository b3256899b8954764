// The keys, event ids and bodies of one conversation's documents, in ascending key order, kept
// small: each key as the length it shares with the key before and the rest (a whole key every 16
// documents, where lookups start), and the bodies compressed with zstd in blocks of a few dozen
// documents. A block nobody changed is carried over as it is when the conversation changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::search {

class DocumentText;

// Decodes the keys one after another from a starting document.
class KeyCursor {
 public:
  KeyCursor(const DocumentText& text, std::size_t doc);
  bool done() const;
  std::size_t doc() const { return doc_; }
  std::string_view key() const { return key_; }
  std::string_view event_id() const { return separate_id_ ? id_ : std::string_view(key_); }
  std::size_t body_size() const { return body_size_; }
  void next();

 private:
  void read();
  const DocumentText& text_;
  std::size_t doc_;
  const char* at_ = nullptr;
  std::string key_;
  std::string_view id_;
  bool separate_id_ = false;
  std::size_t body_size_ = 0;
};

// Bodies read from the blocks; the block last opened is kept, so documents read in order open
// each block once. The opened text is wiped when it goes.
class BodyReader {
 public:
  BodyReader() = default;
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;
  ~BodyReader();
  // Valid until the next call.
  std::string_view body(const DocumentText& text, std::size_t doc);

 private:
  const DocumentText* text_ = nullptr;
  std::size_t block_ = 0;
  std::string opened_;
  std::vector<std::uint32_t> starts_;  // where each of the block's bodies starts, then the end
};

class DocumentText {
 public:
  DocumentText() = default;
  DocumentText(const DocumentText&) = default;
  DocumentText& operator=(const DocumentText&) = default;
  DocumentText(DocumentText&&) = default;
  DocumentText& operator=(DocumentText&&) = default;
  ~DocumentText();

  std::size_t size() const { return keys_count_; }
  std::string key(std::size_t doc) const { return std::string(KeyCursor(*this, doc).key()); }
  std::string event_id(std::size_t doc) const { return std::string(KeyCursor(*this, doc).event_id()); }
  // The position of the document under `key`, if any.
  std::optional<std::size_t> find(std::string_view key) const;
  std::uint64_t body_bytes() const { return body_bytes_; }
  std::size_t block_count() const { return blocks_.size(); }
  // The first document of block `b`, and the end for b == block_count().
  std::size_t block_start(std::size_t b) const { return b < blocks_.size() ? blocks_[b].first_doc : bodies_count_; }
  // Whether block `b` holds as many documents as a block takes.
  bool block_full(std::size_t b) const;

  // Building, keys in ascending order: every document's key, and then or meanwhile its body, or
  // first whole blocks of an earlier text whose documents come first and unchanged.
  void append_key(std::string_view key, std::string_view event_id, std::size_t body_size);
  void append_body(std::string_view body);
  void copy_blocks(const DocumentText& from, std::size_t blocks);
  void finish();

  // A finished text as bytes of its own (the blocks as they are compressed), and back: restore()
  // takes them from the front of `in`, checks that every entry and block lies within them and that
  // the blocks hold the documents, and leaves the text empty when they do not.
  void save(std::string& out) const;
  bool restore(std::string_view& in);

 private:
  friend class KeyCursor;
  friend class BodyReader;
  struct Block {
    std::uint32_t first_doc;
    std::uint32_t offset;  // in `packed_`
  };
  void flush();

  std::string keys_;
  std::vector<std::uint32_t> restarts_;  // where every 16th document's whole key is in `keys_`
  std::size_t keys_count_ = 0;
  std::string last_key_;  // while building
  std::string packed_;
  std::vector<Block> blocks_;
  std::size_t bodies_count_ = 0;
  std::string pending_;  // bodies of the block being built
  std::size_t pending_count_ = 0;
  std::uint64_t body_bytes_ = 0;
};

}  // namespace tovren::search
