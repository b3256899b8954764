/*
 * Turns the draft records into compact JSON and back. Writing goes through ArchiveWriter, which
 * appends the records to one buffer, hands it to the sink once 64 KiB or more have gathered, and
 * returns at the first failure. Reading stacks three helpers: Cursor walks the text and holds the
 * position, Fields notes the keys of one record, and ArchiveReader drives both to fill the structs
 * in one forward pass. A read failure is thrown as ReadFailure and becomes a Result in
 * parse_draft_archive, which catches it. The keys written and the keys read have to change
 * together.
 */
#include "drafts/draft_records.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <set>

#include "base/utf8_text.h"
#include "records/record_json.h"
#include "base/short_texts.h"

namespace tovren {

namespace fs = std::filesystem;

// With room `!r` and thread `$t` the key is five bytes: `!r`, NUL, `$t`. A thread root that is
// present but empty still adds the NUL, so its key differs from the room's own.
// add_draft_attachments splits a key at its first NUL to get the thread root back, so the two must
// agree on the separator.
std::string composer_draft_key(std::string_view room_id, const std::optional<std::string>& thread_root) {
  std::string key(room_id);
  if (thread_root) {
    key += '\0';
    key += *thread_root;
  }
  return key;
}

// ---- writing ----

namespace {

// The drafts file is JSON, where U+007F stands as it is.
void append_json_string(std::string& out, std::string_view s) { append_quoted_text(out, s, false); }

// Keeps absent and empty apart: no value becomes null, an empty string becomes "", and
// optional_string reads each back as it was.
void append_optional_string(std::string& out, const std::optional<std::string>& s) {
  if (s)
    append_json_string(out, *s);
  else
    out += "null";
}

// Builds the text record by record and hands it on whenever enough has gathered.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(const DraftTextSink& sink) : sink_(sink) {}

  // Writes the four maps in a fixed order, and std::map iterates by sorted key, so the order of
  // members doesn't depend on when they were inserted. After a failure the text is incomplete:
  // chunks handed over earlier are already with the sink, and what is still in the buffer is never
  // sent.
  Status archive(const DraftArchive& a) {
    out_ += "{\"drafts\":{";
    bool first = true;
    for (const auto& [key, draft] : a.drafts) {
      member_key(key, first);
      if (Status s = composer_draft(draft); !s) return s;
      if (Status s = maybe_flush(); !s) return s;
    }
    out_ += "},\"outbox\":{";
    first = true;
    for (const auto& [room, entries] : a.outbox) {
      member_key(room, first);
      out_ += '[';
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out_ += ',';
        if (Status s = outbox_entry(entries[i]); !s) return s;
        if (Status s = maybe_flush(); !s) return s;
      }
      out_ += ']';
    }
    out_ += "},\"edits\":{";
    first = true;
    for (const auto& [room, edits] : a.edits) {
      member_key(room, first);
      out_ += '[';
      for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i) out_ += ',';
        queued_edit(edits[i]);
      }
      out_ += ']';
      if (Status s = maybe_flush(); !s) return s;
    }
    out_ += "},\"accepted_sends\":{";
    first = true;
    for (const auto& [room, sends] : a.accepted_sends) {
      member_key(room, first);
      out_ += '{';
      bool first_send = true;
      for (const auto& [transaction, event] : sends) {
        member_key(transaction, first_send);
        append_json_string(out_, event);
      }
      out_ += '}';
      if (Status s = maybe_flush(); !s) return s;
    }
    out_ += "}}";
    return flush();
  }

 private:
  // `first` belongs to the caller's loop and is cleared here, so a comma comes before each member
  // but the first, as in `{"a":1,"b":2}`.
  void member_key(const std::string& key, bool& first) {
    if (!first) out_ += ',';
    first = false;
    append_json_string(out_, key);
    out_ += ':';
  }

  Status composer_draft(const ComposerDraft& d) {
    out_ += "{\"body\":";
    append_json_string(out_, d.body);
    out_ += ",\"attachments\":[";
    for (std::size_t i = 0; i < d.attachments.size(); ++i) {
      if (i) out_ += ',';
      if (Status s = attachment(d.attachments[i]); !s) return s;
    }
    out_ += "],\"reply\":";
    if (d.reply)
      write_record(*d.reply, out_);
    else
      out_ += "null";
    out_ += ",\"thread_root\":";
    append_optional_string(out_, d.thread_root);
    out_ += '}';
    return {};
  }

  // A path with bytes replaced would name a different file, so a bad one fails here before any of
  // the attachment's text is added. The check works on native(), which on POSIX systems is the
  // path's raw bytes; the reader builds the path from the same bytes.
  Status attachment(const PendingAttachment& a) {
    const std::string& path = a.path.native();
    if (!is_valid_utf8(path)) return fail("path contains invalid UTF-8 characters");
    out_ += "{\"path\":";
    append_json_string(out_, path);
    out_ += ",\"name\":";
    append_json_string(out_, a.name);
    out_ += ",\"image\":";
    out_ += a.image ? "true" : "false";
    out_ += ",\"dimensions\":";
    if (a.dimensions)
      out_ += "[" + std::to_string(a.dimensions->width) + "," + std::to_string(a.dimensions->height) + "]";
    else
      out_ += "null";
    out_ += ",\"transaction_id\":";
    append_json_string(out_, a.transaction_id);
    out_ += '}';
    return {};
  }

  Status outbox_entry(const OutboxEntry& e) {
    out_ += "{\"id\":";
    append_json_string(out_, e.id);
    out_ += ",\"draft\":";
    if (Status s = composer_draft(e.draft); !s) return s;
    out_ += ",\"error\":";
    append_json_string(out_, e.error);
    out_ += ",\"sending\":";
    out_ += e.sending ? "true" : "false";
    out_ += ",\"attachment_batch\":";
    out_ += e.attachment_batch ? "true" : "false";
    out_ += ",\"created_at\":";
    out_ += std::to_string(e.created_at);
    out_ += '}';
    return {};
  }

  void queued_edit(const QueuedEdit& e) {
    out_ += "{\"original_transaction_id\":";
    append_json_string(out_, e.original_transaction_id);
    out_ += ",\"event_id\":";
    append_optional_string(out_, e.event_id);
    out_ += ",\"thread_root\":";
    append_optional_string(out_, e.thread_root);
    out_ += ",\"body\":";
    append_json_string(out_, e.body);
    out_ += ",\"attempt\":";
    if (e.attempt) {
      out_ += "{\"body\":";
      append_json_string(out_, e.attempt->body);
      out_ += ",\"transaction_id\":";
      append_json_string(out_, e.attempt->transaction_id);
      out_ += '}';
    } else {
      out_ += "null";
    }
    out_ += ",\"error\":";
    append_json_string(out_, e.error);
    out_ += '}';
  }

  // The threshold is a floor, not a cap: 1u << 16 is 65536 bytes, and the check runs between
  // records, so a single draft of 200000 bytes goes out whole in one chunk. Only the last chunk
  // can be shorter than 65536 bytes.
  Status maybe_flush() { return out_.size() >= (1u << 16) ? flush() : Status{}; }
  // The sink gets a view of the buffer, which is cleared right after the call, so a sink that
  // wants the text later has to copy it. The buffer is cleared on failure as well; the callers
  // return at once then and write no more.
  Status flush() {
    if (out_.empty()) return {};
    Status s = sink_(out_);
    out_.clear();
    return s;
  }

  const DraftTextSink& sink_;
  std::string out_;
};

}  // namespace

Status write_draft_archive(const DraftArchive& archive, const DraftTextSink& sink) {
  return ArchiveWriter(sink).archive(archive);
}

// Collects the chunks through a sink that reports no failure, so the error that can arrive here is
// the writer's own path check; the partly filled text is dropped then.
Result<std::string> write_draft_archive(const DraftArchive& archive) {
  std::string text;
  Status written = write_draft_archive(archive, [&](std::string_view chunk) -> Status {
    text.append(chunk);
    return {};
  });
  if (!written) return std::unexpected(written.error());
  return text;
}

// ---- reading ----

namespace {

// Thrown from any depth of the reading code, which lets the readers return plain values. `at` is a
// byte offset; Cursor::located turns it into a line and column only once the failure is caught.
struct ReadFailure {
  std::string message;
  std::size_t at;
};

// Bounds how deep objects and arrays may nest, since each level is a further recursive call and a
// long run of `[` would otherwise exhaust the stack.
constexpr int kMaxDepth = 128;

// A strict JSON reader working straight on the text, so that every failure can say where it is.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  [[noreturn]] void fail_at(std::string message, std::size_t at) const { throw ReadFailure{std::move(message), at}; }
  [[noreturn]] void fail_here(std::string message) const { fail_at(std::move(message), pos_); }

  std::size_t position() const { return pos_; }

  void skip_whitespace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // The next significant character, or 0 at the end.
  char peek() {
    skip_whitespace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  bool at_end() {
    skip_whitespace();
    return pos_ >= text_.size();
  }

  // What kind of value starts here, for type errors.
  std::string found_kind() {
    switch (peek()) {
      case '{': return "map";
      case '[': return "sequence";
      case '"': return "string";
      case 't':
      case 'f': return "boolean";
      case 'n': return "null";
      case '\0': return "end of input";
      default: {
        const char c = text_[pos_];
        if (c == '-' || (c >= '0' && c <= '9')) return "number";
        return "character";
      }
    }
  }
  [[noreturn]] void wrong_type(const std::string& expected) {
    const std::string kind = found_kind();
    if (kind == "end of input") fail_here("EOF while parsing a value");
    if (kind == "character") fail_here("expected value");
    fail_here("invalid type: " + kind + ", expected " + expected);
  }

  // Consumes the literal only when the next character is `n`; otherwise it passes nothing but
  // whitespace, so the caller can go on to read the real value. Input such as `nul` fails rather
  // than returning false.
  bool null() {
    if (peek() != 'n') return false;
    literal("null");
    return true;
  }
  bool boolean() {
    const char c = peek();
    if (c == 't') {
      literal("true");
      return true;
    }
    if (c == 'f') {
      literal("false");
      return false;
    }
    wrong_type("a boolean");
  }

  std::string string(const char* expected = "a string") {
    if (peek() != '"') wrong_type(expected);
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        ++pos_;
        escape(out);
        continue;
      }
      if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      const std::size_t n = utf8_sequence_length(text_, pos_);
      if (n == 0) fail_here("invalid unicode code point");
      out.append(text_.substr(pos_, n));
      pos_ += n;
    }
  }

  // A number's text, checked against the JSON grammar; `integer` tells whether it has neither a
  // fraction nor an exponent.
  std::string_view number(bool& integer) {
    skip_whitespace();
    const std::size_t start = pos_;
    auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!digit()) fail_here("invalid number");
    // A leading zero has to stand alone: `0` and `0.5` pass, `01` fails.
    if (text_[pos_] == '0') {
      ++pos_;
      if (digit()) fail_here("invalid number");
    } else {
      while (digit()) ++pos_;
    }
    integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integer = false;
      ++pos_;
      if (!digit()) fail_here("invalid number");
      while (digit()) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digit()) fail_here("invalid number");
      while (digit()) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // Accepts whole numbers that fit the type. For a uint32_t, `640` is read, `6.4` and `1e3` are
  // refused as floating point although 1e3 has a whole value, and `4294967296` and `-1` are turned
  // down by from_chars as invalid values. `start` is kept so that the failure points at the
  // number, not past it.
  template <typename Integer>
  Integer integer(const char* expected) {
    const char c = peek();
    if (c != '-' && !(c >= '0' && c <= '9')) wrong_type(expected);
    const std::size_t start = pos_;
    bool whole = false;
    const std::string_view digits = number(whole);
    if (!whole) fail_at(std::string("invalid type: floating point `") + std::string(digits) + "`, expected " + expected, start);
    Integer value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
      fail_at(std::string("invalid value: integer `") + std::string(digits) + "`, expected " + expected, start);
    return value;
  }

  // Reads an object, handing each key to `member`, which must read the value.
  template <typename Member>
  void object(const char* expected, Member&& member, int depth) {
    if (peek() != '{') wrong_type(expected);
    if (depth > kMaxDepth) fail_here("recursion limit exceeded");
    ++pos_;
    if (peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      // Reached again after a comma, so `{"a":1,}` fails here with "key must be a string": a
      // trailing comma is not accepted.
      if (peek() != '"') fail_here(at_end() ? "EOF while parsing an object" : "key must be a string");
      const std::size_t key_at = pos_;
      const std::string key = string();
      if (peek() != ':') fail_here(at_end() ? "EOF while parsing an object" : "expected `:`");
      ++pos_;
      // `member` has to leave the cursor just past the value, even for a key it ignores; otherwise
      // the value itself is met where `,` or `}` is expected.
      member(key, key_at);
      const char next = peek();
      if (next == ',') {
        ++pos_;
        continue;
      }
      if (next == '}') {
        ++pos_;
        return;
      }
      fail_here(at_end() ? "EOF while parsing an object" : "expected `,` or `}`");
    }
  }

  template <typename Element>
  void array(const char* expected, Element&& element, int depth) {
    if (peek() != '[') wrong_type(expected);
    if (depth > kMaxDepth) fail_here("recursion limit exceeded");
    ++pos_;
    if (peek() == ']') {
      ++pos_;
      return;
    }
    for (std::size_t index = 0;; ++index) {
      // There is no check for `]` after a comma: in `[1,]` the element reader meets the bracket
      // and fails on it.
      element(index);
      const char next = peek();
      if (next == ',') {
        ++pos_;
        continue;
      }
      if (next == ']') {
        ++pos_;
        return;
      }
      fail_here(at_end() ? "EOF while parsing a list" : "expected `,` or `]`");
    }
  }

  // Reads and checks any value, keeping nothing; gives its text.
  std::string_view skip_value(int depth) {
    const char c = peek();
    const std::size_t start = pos_;
    switch (c) {
      // A container counts one deeper than the depth passed in. For an unknown key at the root,
      // skip_value(1) opens an outer array at 2, so the 127th nested array counts as 128 and the
      // 128th fails.
      case '{': object("a map", [&](const std::string&, std::size_t) { skip_value(depth + 1); }, depth + 1); break;
      case '[': array("a sequence", [&](std::size_t) { skip_value(depth + 1); }, depth + 1); break;
      case '"': string(); break;
      case 't': literal("true"); break;
      case 'f': literal("false"); break;
      case 'n': literal("null"); break;
      case '\0': fail_here("EOF while parsing a value");
      default: {
        bool whole = false;
        if (c == '-' || (c >= '0' && c <= '9'))
          number(whole);
        else
          fail_here("expected value");
      }
    }
    return text_.substr(start, pos_ - start);
  }

  // "... at line L column C" for a failure at byte `at`.
  std::string located(const std::string& message, std::size_t at) const {
    // Lines and columns start at 1. Bytes of the form 10xxxxxx only continue a character and add
    // no column: in `{"é!` the `!` is at offset 4 and is reported as column 4, not 5.
    at = std::min(at, text_.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

 private:
  void literal(std::string_view word) {
    skip_whitespace();
    if (text_.substr(pos_, word.size()) != word) fail_here(pos_ + 1 >= text_.size() ? "EOF while parsing a value" : "expected value");
    pos_ += word.size();
  }

  unsigned hex4() {
    if (pos_ + 4 > text_.size()) fail_here("EOF while parsing a string");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail_here("invalid escape");
    }
    return value;
  }

  void escape(std::string& out) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case '/': out += '/'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': break;
      default: fail_here("invalid escape");
    }
    unsigned code = hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) fail_here("lone trailing surrogate in hex escape");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") fail_here("lone leading surrogate in hex escape");
      pos_ += 2;
      const unsigned low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, as escape() ensures. Each
  // continuation byte takes six bits: U+00E9 becomes 0xC3 0xA9.
  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The keys a record has met so far: a second one fails, and the required ones must all be there at
// its closing brace.
class Fields {
 public:
  explicit Fields(Cursor& cursor) : cursor_(cursor) {}
  // True when `key` is this record's own; fails when it came before.
  bool take(const std::string& key, std::initializer_list<const char*> known, std::size_t key_at) {
    // An unknown key gives false without being noted, so it may repeat; the caller then has to
    // skip its value.
    for (const char* k : known)
      if (key == k) {
        if (!seen_.insert(key).second) cursor_.fail_at("duplicate field `" + key + "`", key_at);
        return true;
      }
    return false;
  }
  bool has(const char* key) const { return seen_.count(key) != 0; }
  void require(std::initializer_list<const char*> keys) const {
    // The keys are tested in the order given and the first one missing is named. The callers do
    // this once object() has returned, so the reported position is just past the closing brace.
    for (const char* k : keys)
      if (!has(k)) cursor_.fail_here(std::string("missing field `") + k + "`");
  }

 private:
  Cursor& cursor_;
  std::set<std::string> seen_;
};

// The record methods test that a key is known before choosing its field, so the final `else` of
// each chain stands for the last key in its list. A key added to a list needs a branch of its own,
// or its value lands in that last field. The `depth` argument is the level of the record's own
// opening bracket; containers inside it get a larger one.
class ArchiveReader {
 public:
  explicit ArchiveReader(Cursor& cursor) : c_(cursor) {}

  DraftArchive archive() {
    DraftArchive a;
    // No field is required at the root, so `{}` reads as an empty archive.
    Fields fields(c_);
    c_.object("struct DraftArchive", [&](const std::string& key, std::size_t at) {
      if (!fields.take(key, {"drafts", "outbox", "edits", "accepted_sends"}, at)) {
        c_.skip_value(1);
      } else if (key == "drafts") {
        // The root is level 0, each map 1 and a draft 2. The maps are not run through Fields, so a
        // repeated conversation key is no failure and the later draft replaces the earlier one.
        c_.object("a map", [&](const std::string& k, std::size_t) { a.drafts[k] = composer_draft(2); }, 1);
      } else if (key == "outbox") {
        c_.object("a map", [&](const std::string& room, std::size_t) {
          std::vector<OutboxEntry> entries;
          c_.array("a sequence", [&](std::size_t) { entries.push_back(outbox_entry(3)); }, 2);
          a.outbox[room] = std::move(entries);
        }, 1);
      } else if (key == "edits") {
        c_.object("a map", [&](const std::string& room, std::size_t) {
          std::vector<QueuedEdit> edits;
          c_.array("a sequence", [&](std::size_t) { edits.push_back(queued_edit(3)); }, 2);
          a.edits[room] = std::move(edits);
        }, 1);
      } else {
        c_.object("a map", [&](const std::string& room, std::size_t) {
          std::map<std::string, std::string> sends;
          c_.object("a map", [&](const std::string& transaction, std::size_t) { sends[transaction] = c_.string(); }, 2);
          a.accepted_sends[room] = std::move(sends);
        }, 1);
      }
    }, 0);
    return a;
  }

 private:
  std::optional<std::string> optional_string() {
    if (c_.null()) return std::nullopt;
    return c_.string("a string or null");
  }

  ComposerDraft composer_draft(int depth) {
    ComposerDraft d;
    Fields fields(c_);
    c_.object("struct ComposerDraft", [&](const std::string& key, std::size_t at) {
      if (!fields.take(key, {"body", "attachments", "reply", "thread_root"}, at))
        c_.skip_value(depth + 1);
      else if (key == "body")
        d.body = c_.string();
      else if (key == "attachments")
        c_.array("a sequence", [&](std::size_t) { d.attachments.push_back(attachment(depth + 2)); }, depth + 1);
      else if (key == "reply")
        d.reply = reply(depth + 1);
      else
        d.thread_root = optional_string();
    }, depth);
    // `reply` and `thread_root` may be left out and then read as absent, just like null.
    fields.require({"body", "attachments"});
    return d;
  }

  std::optional<ChatMessage> reply(int depth) {
    if (c_.null()) return std::nullopt;
    // null() has already passed the whitespace, so this is the offset of the value's first
    // character, where failures found after the scan are reported.
    const std::size_t start = c_.position();
    if (c_.peek() != '{') c_.wrong_type("struct ChatMessage");
    // Scans the value as raw text first, which checks its syntax with exact positions and moves
    // the cursor past it; the same text is then parsed again to build the ChatMessage.
    const std::string_view text = c_.skip_value(depth);
    auto parsed = parse_json_strict(text);
    if (!parsed) c_.fail_at(parsed.error().full_text(), start);
    auto message = record_from_json<ChatMessage>(*parsed);
    if (!message) c_.fail_at(message.error().full_text(), start);
    return std::move(*message);
  }

  PendingAttachment attachment(int depth) {
    PendingAttachment a;
    Fields fields(c_);
    c_.object("struct PendingAttachment", [&](const std::string& key, std::size_t at) {
      if (!fields.take(key, {"path", "name", "image", "dimensions", "transaction_id"}, at))
        c_.skip_value(depth + 1);
      else if (key == "path")
        a.path = fs::path(c_.string());
      else if (key == "name")
        a.name = c_.string();
      else if (key == "image")
        a.image = c_.boolean();
      else if (key == "dimensions")
        a.dimensions = dimensions(depth + 1);
      else
        a.transaction_id = c_.string();
    }, depth);
    fields.require({"path", "name", "image"});
    // Decided by the key, so an id that is present is kept even when empty. Drawn ids exist only
    // in memory until the archive is written, and another read of the same bytes draws again.
    if (!fields.has("transaction_id")) a.transaction_id = new_transaction_id();
    return a;
  }

  std::optional<MediaDimensions> dimensions(int depth) {
    if (c_.null()) return std::nullopt;
    std::vector<std::uint32_t> sides;
    const char* expected = "an integer from 0 to 4294967295";
    c_.array("a sequence of width and height, or null", [&](std::size_t index) {
      // Stops at the third side before reading it, so `[640,480,1]` fails here, while `[640]` and
      // `[]` are caught by the size check after the array.
      if (index >= 2) c_.fail_here("invalid length 3, expected a sequence of 2 integers");
      sides.push_back(c_.integer<std::uint32_t>(expected));
    }, depth);
    if (sides.size() != 2)
      c_.fail_here("invalid length " + std::to_string(sides.size()) + ", expected a sequence of 2 integers");
    return MediaDimensions{sides[0], sides[1]};
  }

  OutboxEntry outbox_entry(int depth) {
    OutboxEntry e;
    Fields fields(c_);
    c_.object("struct OutboxEntry", [&](const std::string& key, std::size_t at) {
      if (!fields.take(key, {"id", "draft", "error", "sending", "attachment_batch", "created_at"}, at))
        c_.skip_value(depth + 1);
      else if (key == "id")
        e.id = c_.string();
      else if (key == "draft")
        e.draft = composer_draft(depth + 1);
      else if (key == "error")
        e.error = c_.string();
      else if (key == "sending")
        e.sending = c_.boolean();
      else if (key == "attachment_batch")
        e.attachment_batch = c_.boolean();
      else
        e.created_at = c_.integer<std::int64_t>("i64");
    }, depth);
    fields.require({"id", "draft", "error", "sending", "attachment_batch"});
    // Tested by key and not by value, so a stored 0 is kept as the time.
    if (!fields.has("created_at")) e.created_at = current_time_millis();
    return e;
  }

  QueuedEdit queued_edit(int depth) {
    QueuedEdit e;
    Fields fields(c_);
    c_.object("struct QueuedEdit", [&](const std::string& key, std::size_t at) {
      if (!fields.take(key, {"original_transaction_id", "event_id", "thread_root", "body", "attempt", "error"}, at))
        c_.skip_value(depth + 1);
      else if (key == "original_transaction_id")
        e.original_transaction_id = c_.string();
      else if (key == "event_id")
        e.event_id = optional_string();
      else if (key == "thread_root")
        e.thread_root = optional_string();
      else if (key == "body")
        e.body = c_.string();
      else if (key == "attempt")
        e.attempt = edit_attempt(depth + 1);
      else
        e.error = c_.string();
    }, depth);
    fields.require({"original_transaction_id", "body", "error"});
    return e;
  }

  std::optional<EditAttempt> edit_attempt(int depth) {
    if (c_.null()) return std::nullopt;
    EditAttempt a;
    Fields fields(c_);
    c_.object("struct EditAttempt", [&](const std::string& key, std::size_t at) {
      if (!fields.take(key, {"body", "transaction_id"}, at))
        c_.skip_value(depth + 1);
      else if (key == "body")
        a.body = c_.string();
      else
        a.transaction_id = c_.string();
    }, depth);
    // An attempt is whole or absent: a retry repeats both its body and its id, so one without the
    // other is refused.
    fields.require({"body", "transaction_id"});
    return a;
  }

  Cursor& c_;
};

}  // namespace

Result<DraftArchive> parse_draft_archive(std::string_view bytes) {
  // Made outside the try because the handler needs its text to work out line and column.
  // ReadFailure alone is caught; other exceptions, such as std::bad_alloc, pass through.
  Cursor cursor(bytes);
  try {
    if (cursor.at_end()) cursor.fail_here("EOF while parsing a value");
    DraftArchive archive = ArchiveReader(cursor).archive();
    if (!cursor.at_end()) cursor.fail_here("trailing characters");
    return archive;
  } catch (const ReadFailure& failure) {
    return fail(cursor.located(failure.message, failure.at));
  }
}

// Works on bytes alone and opens no file; keeping the original as the message says is up to the
// caller.
Result<DraftArchive> read_draft_archive(std::string_view bytes) {
  Result<DraftArchive> read = parse_draft_archive(bytes);
  if (!read) return std::unexpected(read.error().context("saved drafts could not be read; the original file has been preserved"));
  return read;
}

}  // namespace tovren
