/*
 * Keeps the sorted keys and the bodies of a conversation's messages in compact form. Keys go into
 * one byte string, each entry storing only what differs from the key before; bodies gather in a
 * pending buffer that is compressed block by block. The two are appended separately but in the
 * same document order, and finish must come before save, which writes no pending text. Body
 * lengths live in the key entries, so reading a body walks the keys of its block to learn where to
 * cut.
 */
#include "search/document_text.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "search/column_bytes.h"
#include "search/xchacha.h"

namespace tovren::search {

namespace {

// The index file does not hold the restart offsets; restore rebuilds them with this spacing and
// refuses a file whose entry at such a place shares bytes with the key before.
constexpr std::size_t restart_every = 16;
constexpr std::size_t block_documents = 64;
constexpr std::size_t block_bytes = 32 * 1024;
constexpr int compression_level = 1;

void append_number(std::string& out, std::size_t n) {
  for (; n >= 0x80; n >>= 7) out.push_back(static_cast<char>((n & 0x7F) | 0x80));
  out.push_back(static_cast<char>(n));
}

// Has no end to check against, so it may only run over entries that append_key wrote or restore
// has walked.
std::size_t read_number(const char*& at) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    n |= std::size_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return n;
  }
}

// One compression and one decompression context for each thread that uses them.
ZSTD_CCtx* compressor() {
  thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  return context.get();
}
ZSTD_DCtx* decompressor() {
  thread_local std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  return context.get();
}

}  // namespace

// Each entry: the length shared with the key before, the rest's length times two (plus one when an
// event id other than the key follows), the rest, the event id (its length, its bytes), and the
// body's length.
KeyCursor::KeyCursor(const DocumentText& text, std::size_t doc) : text_(text), doc_(doc) {
  // Past the end there is no restart to look up; doc_ keeps the large number, so done() is true at
  // once.
  if (doc >= text.keys_count_) return;
  const std::size_t restart = doc / restart_every;
  // Only a restart entry holds its whole key, so document 37 is reached by reading document 32 and
  // stepping five times.
  doc_ = restart * restart_every;
  at_ = text.keys_.data() + text.restarts_[restart];
  read();
  while (doc_ < doc) next();
}

bool KeyCursor::done() const { return doc_ >= text_.keys_count_; }

void KeyCursor::read() {
  const std::size_t shared = read_number(at_);
  const std::size_t rest = read_number(at_);
  // Keeps the shared front of the previous key, which is why entries must be read in order from a
  // restart.
  key_.resize(shared);
  key_.append(at_, rest >> 1);
  at_ += rest >> 1;
  separate_id_ = rest & 1;
  if (separate_id_) {
    const std::size_t id_size = read_number(at_);
    // A view into the text's own key bytes, so it lasts only while those stay in place.
    id_ = std::string_view(at_, id_size);
    at_ += id_size;
  }
  body_size_ = read_number(at_);
}

void KeyCursor::next() {
  // Stepping off the last document reads nothing, as no entry follows it.
  if (++doc_ < text_.keys_count_) read();
}

DocumentText::~DocumentText() { wipe(pending_); }

// Relies on the keys having been appended in ascending byte order.
std::optional<std::size_t> DocumentText::find(std::string_view key) const {
  // The last restart whose key is not above `key`, then the documents after it.
  std::size_t lo = 0, hi = restarts_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const char* at = keys_.data() + restarts_[mid];
    // Skips the shared length, which is 0 at a restart; the shift below drops the flag for a
    // separate event id.
    read_number(at);
    const std::size_t rest = read_number(at) >> 1;
    if (std::string_view(at, rest) <= key) lo = mid + 1;
    else hi = mid;
  }
  // The key sorts before the first document, or there are no documents.
  if (lo == 0) return std::nullopt;
  for (KeyCursor c(*this, (lo - 1) * restart_every); !c.done() && c.doc() < lo * restart_every; c.next()) {
    if (c.key() == key) return c.doc();
    if (c.key() > key) break;
  }
  return std::nullopt;
}

// False for a block closed early by its size or by finish with fewer than 64 documents.
bool DocumentText::block_full(std::size_t b) const { return block_start(b + 1) - block_start(b) == block_documents; }

// The body size given here must be that of the body later passed to append_body for the same
// document, since BodyReader cuts by it.
void DocumentText::append_key(std::string_view key, std::string_view event_id, std::size_t body_size) {
  std::size_t shared = 0;
  if (keys_count_ % restart_every == 0) {
    restarts_.push_back(static_cast<std::uint32_t>(keys_.size()));
  } else {
    const std::size_t most = std::min(key.size(), last_key_.size());
    while (shared < most && key[shared] == last_key_[shared]) ++shared;
  }
  const bool separate = event_id != key;
  append_number(keys_, shared);
  // After "abcde", the key "abcxy" shares 3 bytes and leaves 2, so 3 and 4 are written, or 3 and 5
  // when a separate event id follows.
  append_number(keys_, (key.size() - shared) << 1 | (separate ? 1 : 0));
  keys_.append(key.substr(shared));
  if (separate) {
    append_number(keys_, event_id.size());
    keys_.append(event_id);
  }
  append_number(keys_, body_size);
  last_key_.assign(key);
  ++keys_count_;
}

void DocumentText::append_body(std::string_view body) {
  pending_.append(body);
  ++pending_count_;
  body_bytes_ += body.size();
  // The body that crosses the byte limit stays in the block, so a block can be larger than 32 KiB.
  if (pending_count_ == block_documents || pending_.size() >= block_bytes) flush();
}

// Takes over the leading blocks still compressed. Their document numbers and offsets are copied
// unchanged, so nothing may stand before them; the caller still appends the keys of these
// documents.
void DocumentText::copy_blocks(const DocumentText& from, std::size_t blocks) {
  if (bodies_count_ || pending_count_) throw std::logic_error("blocks are copied before any body");
  if (!blocks) return;
  const std::size_t end = from.block_start(blocks);
  const std::uint32_t bytes = blocks < from.blocks_.size() ? from.blocks_[blocks].offset : static_cast<std::uint32_t>(from.packed_.size());
  packed_.assign(from.packed_, 0, bytes);
  blocks_.assign(from.blocks_.begin(), from.blocks_.begin() + static_cast<std::ptrdiff_t>(blocks));
  bodies_count_ = end;
  for (KeyCursor c(from, 0); !c.done() && c.doc() < end; c.next()) body_bytes_ += c.body_size();
}

void DocumentText::flush() {
  // Counts documents, not bytes: a block of empty bodies must still be recorded.
  if (!pending_count_) return;
  blocks_.push_back({static_cast<std::uint32_t>(bodies_count_), static_cast<std::uint32_t>(packed_.size())});
  const std::size_t at = packed_.size();
  // Makes room for the worst case, then cuts back to the size really written.
  packed_.resize(at + ZSTD_compressBound(pending_.size()));
  const std::size_t n = ZSTD_compressCCtx(compressor(), packed_.data() + at, packed_.size() - at, pending_.data(),
                                          pending_.size(), compression_level);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  packed_.resize(at + n);
  bodies_count_ += pending_count_;
  pending_count_ = 0;
  wipe(pending_);
  pending_.clear();
}

void DocumentText::finish() {
  flush();
  if (bodies_count_ != keys_count_) throw std::logic_error("a document without its body");
  std::string().swap(last_key_);
  std::string().swap(pending_);
  keys_.shrink_to_fit();
  restarts_.shrink_to_fit();
  packed_.shrink_to_fit();
  blocks_.shrink_to_fit();
}

void DocumentText::save(std::string& out) const {
  using namespace column_bytes;
  put_number(out, keys_count_);
  put_text(out, keys_);
  put_number(out, blocks_.size());
  for (const Block& b : blocks_) {
    put_number(out, b.first_doc);
    put_number(out, b.offset);
  }
  put_text(out, packed_);
}

bool DocumentText::restore(std::string_view& in) {
  using namespace column_bytes;
  *this = DocumentText{};
  std::uint64_t count = 0, blocks = 0;
  std::string_view keys, packed;
  if (!get_number(in, count, 0xFFFFFFFFu) || !get_text(in, keys) || !get_number(in, blocks, count)) return false;
  std::vector<Block> read_blocks(static_cast<std::size_t>(blocks));
  for (Block& b : read_blocks) {
    std::uint64_t first = 0, offset = 0;
    if (!get_number(in, first, 0xFFFFFFFFu) || !get_number(in, offset, 0xFFFFFFFFu)) return false;
    b = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(offset)};
  }
  if (!get_text(in, packed) || packed.size() > 0xFFFFFFFFu || keys.size() > 0xFFFFFFFFu) return false;
  // Blocks: the first starts at document 0 and byte 0, each later one after the one before.
  for (std::size_t b = 0; b < read_blocks.size(); ++b) {
    const bool first = b == 0;
    if (first ? read_blocks[b].first_doc != 0 || read_blocks[b].offset != 0
              : read_blocks[b].first_doc <= read_blocks[b - 1].first_doc || read_blocks[b].offset < read_blocks[b - 1].offset)
      return false;
    if (read_blocks[b].first_doc >= count || read_blocks[b].offset > packed.size()) return false;
  }
  // With a first block at document 0, BodyReader finds a block for every document.
  if (count && read_blocks.empty()) return false;
  // Every entry within the keys' bytes, a whole key at every restart.
  std::vector<std::uint32_t> restarts;
  std::uint64_t body_bytes = 0;
  std::string_view rest = keys;
  std::size_t last_size = 0;
  for (std::uint64_t doc = 0; doc < count; ++doc) {
    if (doc % restart_every == 0) restarts.push_back(static_cast<std::uint32_t>(keys.size() - rest.size()));
    std::uint64_t shared = 0, tail = 0, body = 0;
    // An entry can share no more than the length of the key before it, and nothing at a restart;
    // otherwise KeyCursor would pad the key with zero bytes.
    if (!get_number(rest, shared, doc % restart_every ? last_size : 0) || !get_number(rest, tail) || (tail >> 1) > rest.size()) return false;
    rest.remove_prefix(static_cast<std::size_t>(tail >> 1));
    if (tail & 1) {
      std::string_view id;
      if (!get_text(rest, id)) return false;
    }
    if (!get_number(rest, body, 0xFFFFFFFFu)) return false;
    last_size = static_cast<std::size_t>(shared + (tail >> 1));
    body_bytes += body;
  }
  if (!rest.empty()) return false;
  keys_.assign(keys);
  restarts_ = std::move(restarts);
  keys_count_ = static_cast<std::size_t>(count);
  packed_.assign(packed);
  blocks_ = std::move(read_blocks);
  // The compressed bytes are not opened here; damage in them shows when BodyReader::body throws.
  bodies_count_ = keys_count_;
  body_bytes_ = body_bytes;
  return true;
}

BodyReader::~BodyReader() { wipe(opened_); }

// Keeps the last opened block, so neighbouring documents are decompressed once. The returned view
// ends when another block is opened or the reader goes away.
std::string_view BodyReader::body(const DocumentText& text, std::size_t doc) {
  const auto it = std::upper_bound(text.blocks_.begin(), text.blocks_.end(), doc,
                                   [](std::size_t d, const DocumentText::Block& b) { return d < b.first_doc; });
  // With blocks starting at 0, 64 and 100, document 70 finds the one at 100 and steps back to the
  // one at 64.
  const std::size_t block = static_cast<std::size_t>(it - text.blocks_.begin()) - 1;
  if (text_ != &text || block_ != block || starts_.empty()) {
    const std::size_t first = text.blocks_[block].first_doc, end = text.block_start(block + 1);
    const std::size_t from = text.blocks_[block].offset;
    const std::size_t to = block + 1 < text.blocks_.size() ? text.blocks_[block + 1].offset : text.packed_.size();
    starts_.assign(1, 0);
    // Running sums: body sizes 5, 0 and 7 give 0, 5, 5, 12, so the third body is the 7 bytes from
    // 5.
    for (KeyCursor c(text, first); !c.done() && c.doc() < end; c.next()) starts_.push_back(starts_.back() + static_cast<std::uint32_t>(c.body_size()));
    wipe(opened_);
    opened_.resize(starts_.back());
    const std::size_t n = ZSTD_decompressDCtx(decompressor(), opened_.data(), opened_.size(), text.packed_.data() + from, to - from);
    if (ZSTD_isError(n) || n != opened_.size()) throw std::runtime_error("a damaged block of message text");
    text_ = &text;
    block_ = block;
  }
  const std::size_t i = doc - text.blocks_[block].first_doc;
  return std::string_view(opened_).substr(starts_[i], starts_[i + 1] - starts_[i]);
}

}  // namespace tovren::search
