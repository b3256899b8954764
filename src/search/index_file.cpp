/*
 * Turns one conversation's search record into a sealed file and back. A StoredRoom is encoded as
 * columns, compressed, sealed and renamed into place, while a RoomIndex, or a room whose columns
 * do not fit, takes the same way as JSON. Reading goes backwards through size and magic checks,
 * decryption and decompression to the decoder that the magic selects. The account id and file name
 * are sealed in as associated data, and the room id found inside must hash to the file's name.
 * Encoder and decoder of each form must change together, since the order of the columns and the
 * JSON keys are the format itself.
 */
#include "search/index_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>
#include <zstd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "accounts/identity.h"
#include "search/column_bytes.h"
#include "search/test_seams.h"

namespace tovren::search {
namespace fs = std::filesystem;

namespace {

// The first form sealed the JSON itself, the second seals it compressed, the third the columns
// compressed. All are read; the third is written, the second where the columns do not fit.
constexpr std::string_view plain_magic{"TOVREN-SEARCH-1\0", 16};
// The explicit 16 keeps the zero byte at the end, which is 15 characters plus one; a view built
// from the bare literal would stop before it.
constexpr std::string_view compressed_magic{"TOVREN-SEARCH-2\0", 16};
constexpr std::string_view columns_magic{"TOVREN-SEARCH-3\0", 16};
// The reader cuts off magic_size bytes before it knows which form it holds, so the three marks
// must be equally long.
static_assert(plain_magic.size() == compressed_magic.size() && plain_magic.size() == columns_magic.size());
constexpr std::size_t magic_size = plain_magic.size();
// Files are written once per change of their conversation and read at every start: a fast level
// keeps the write cheap, and the text's repetition (field names, ids, senders) is what it finds.
constexpr int file_compression_level = 1;
// Part of what every file is authenticated with: change it and no file sealed before will open.
constexpr std::string_view associated_label = "tovren-search-v1";  // 16 characters
static_assert(associated_label.size() == 16);

constexpr const char* damaged_text = "Search index is damaged or from a newer version. Clear it to rebuild.";
constexpr const char* locked_text = "Search index could not be unlocked. Clear it to rebuild with this device's key.";
constexpr const char* format_text = "Search index has an unsupported format. Clear it to rebuild.";

// Zero bytes stand between the parts so that they cannot run together: account "ab" with name "c"
// gives other bytes than account "a" with name "bc". The reader passes the name the file has on
// disk, so a renamed file does not open.
std::string associated_data(std::string_view account_id, std::string_view file_name) {
  std::string ad;
  ad.reserve(associated_label.size() + account_id.size() + file_name.size() + 2);
  ad.append(associated_label).push_back('\0');
  ad.append(account_id).push_back('\0');
  ad.append(file_name);
  return ad;
}

// Escapes only what JSON demands; bytes from 0x80 up are copied unchanged, so UTF-8 passes through
// and invalid UTF-8 is not repaired. json_string_size() counts the same cases and must change with
// this one.
void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the c < 0x20 test
    // below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// The set is walked in sorted order, so equal sets give equal bytes; an empty one gives [].
void append_set(std::string& out, const std::set<std::string>& items) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, item);
  }
  out.push_back(']');
}

// Takes the error number as a value: callers save errno first, since close() or unlink() may
// overwrite it.
Error io_error(int err) { return Error(std::strerror(err)); }

// Six random characters for a temporary file's name, or an empty string when no random bytes are
// to be had, which the caller must treat as a failure.
std::string random_suffix() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  std::string out;
  for (unsigned char b : bytes) out.push_back(alphabet[b % 62]);
  return out;
}

// Reading JSON: keys in any order, unknown keys skipped, a key given twice or missing is an error;
// a record may also be an array of its values in field order.
using simdjson::dom::element;
using simdjson::dom::element_type;

// Callers check the element's type first.
simdjson::dom::array array_of(element e) {
  simdjson::dom::array a;
  if (e.get(a) != simdjson::SUCCESS) return {};
  return a;
}
simdjson::dom::object object_of(element e) {
  simdjson::dom::object o;
  if (e.get(o) != simdjson::SUCCESS) return {};
  return o;
}
// The view points into the parser's buffers and ends with the parser.
std::string_view text_of(element e) {
  std::string_view t;
  if (e.get(t) != simdjson::SUCCESS) return {};
  return t;
}

// A record's values in file order, searched one by one, which is enough for a handful of keys.
// Keys are views too: into the parser for an object, into the caller's literals for an array.
struct Fields {
  std::vector<std::pair<std::string_view, element>> values;
  std::optional<element> get(std::string_view k) const {
    for (const auto& [key, v] : values)
      if (key == k) return v;
    return std::nullopt;
  }
};

// Collects a record's values by name. Of `names`, which are in field order, the first `required`
// must be present in an object and the rest may be absent; an array must give them all. With the
// room's seven names and six required, an object may lack the last one but an array needs seven
// values. Unknown keys are kept but only matter when they occur twice.
Result<Fields> record_fields(element e, std::initializer_list<std::string_view> names, std::size_t required) {
  Fields f;
  if (e.type() == element_type::ARRAY) {
    simdjson::dom::array a = array_of(e);
    // A record written as an array holds exactly its values.
    if (a.size() != names.size()) return fail("wrong number of values in a record written as an array");
    auto name = names.begin();
    for (element v : a) f.values.emplace_back(*name++, v);
    return f;
  }
  if (e.type() != element_type::OBJECT) return fail("a record is neither an object nor an array");
  for (auto [key, v] : object_of(e)) {
    for (const auto& [seen, unused] : f.values)
      if (seen == key) return fail("duplicate key \"" + std::string(key) + "\"");
    f.values.emplace_back(key, v);
  }
  std::size_t i = 0;
  for (std::string_view n : names) {
    // Names from position `required` on are optional, so the check ends there.
    if (i++ >= required) break;
    if (!f.get(n)) return fail("missing key \"" + std::string(n) + "\"");
  }
  return f;
}

// Returns a copy, so the result outlives the parser.
Result<std::string> string_of(const Fields& f, std::string_view name) {
  auto v = f.get(name);
  if (!v || v->type() != element_type::STRING) return fail("\"" + std::string(name) + "\" is not a string");
  return std::string(text_of(*v));
}

Result<bool> bool_of(const Fields& f, std::string_view name) {
  auto v = f.get(name);
  if (!v || v->type() != element_type::BOOL) return fail("\"" + std::string(name) + "\" is not a boolean");
  return v->get_bool().value_unsafe();
}

// An absent key counts as success and leaves `out` as it was, so a caller that needs the key must
// check for it. Repeated items fall together in the set.
Status read_set(const Fields& f, std::string_view name, std::set<std::string>& out) {
  auto v = f.get(name);
  if (!v) return {};
  if (v->type() != element_type::ARRAY) return fail("\"" + std::string(name) + "\" is not an array");
  for (element item : array_of(*v)) {
    if (item.type() != element_type::STRING) return fail("\"" + std::string(name) + "\" holds a non-string");
    out.emplace(text_of(item));
  }
  return {};
}

// The texts are views into the parser's buffers: whoever keeps them past the parse must copy them.
struct DocumentFields {
  std::string_view event_id, sender, sender_name, body;
  std::uint64_t timestamp = 0;
  bool formatted = false;
};

// The order carries meaning: a key's index is its slot in `values`, its bit in `seen` and its
// place in a record written as an array. The first four are strings in the order of `texts`, and
// the timestamp is at 4.
constexpr std::string_view document_keys[] = {"event_id", "sender", "sender_name", "body", "timestamp"};
// Written only when true, after the others; absent (files of readers that do not know it): false.
constexpr std::string_view formatted_key = "formatted";

// The optional "formatted" value: a boolean, or nothing.
Status read_formatted(std::optional<element> v, DocumentFields& out) {
  // One DocumentFields is reused for a whole room, so without this reset a true value would carry
  // over to the next document that lacks the key.
  out.formatted = false;
  if (!v) return {};
  if (v->type() != element_type::BOOL) return fail("\"formatted\" is not a boolean");
  out.formatted = v->get_bool().value_unsafe();
  return {};
}

// The general reader of one document, for records with unknown keys.
Status read_document_slowly(element e, DocumentFields& out) {
  auto f = record_fields(e, {"event_id", "sender", "sender_name", "body", "timestamp"}, 5);
  if (!f) return std::unexpected(f.error());
  if (auto ok = read_formatted(e.type() == element_type::OBJECT ? f->get(formatted_key) : std::nullopt, out); !ok) return ok;
  std::string_view* texts[] = {&out.event_id, &out.sender, &out.sender_name, &out.body};
  for (int i = 0; i < 4; ++i) {
    auto v = f->get(document_keys[i]);
    if (!v || v->type() != element_type::STRING) return fail("\"" + std::string(document_keys[i]) + "\" is not a string");
    *texts[i] = text_of(*v);
  }
  // Needs no test for absence: all five names were required above.
  auto ts = f->get("timestamp");
  // simdjson reports an integer as INT64 when it fits and as UINT64 only beyond that. So
  // 1700000000000 arrives signed and 9223372036854775808 unsigned, and both branches are needed.
  if (ts->type() == element_type::UINT64) out.timestamp = ts->get_uint64().value_unsafe();
  else if (ts->type() == element_type::INT64 && ts->get_int64().value_unsafe() >= 0)
    out.timestamp = static_cast<std::uint64_t>(ts->get_int64().value_unsafe());
  else return fail("\"timestamp\" is not an unsigned integer");
  return {};
}

// One document without allocating: the values stay in the parser's buffers.
Status read_document(element e, DocumentFields& out) {
  element values[5];
  std::optional<element> formatted;
  if (e.type() == element_type::ARRAY) {
    simdjson::dom::array a = array_of(e);
    if (a.size() != 5) return fail("wrong number of values in a record written as an array");
    int i = 0;
    for (element v : a) values[i++] = v;
  } else if (e.type() == element_type::OBJECT) {
    // Bit i stands for document_keys[i]: "body" at index 3 sets 8, and a complete record ends with
    // 31. A bit already set means a duplicate.
    unsigned seen = 0;
    for (auto [key, v] : object_of(e)) {
      int i = 0;
      while (i < 5 && document_keys[i] != key) ++i;
      // A second "formatted" does not enter here but falls through to the slow reader, whose
      // record_fields() reports the duplicate.
      if (i == 5 && key == formatted_key && !formatted) {
        formatted = v;
        continue;
      }
      // The slow reader starts again from the whole record, so the values gathered so far can be
      // dropped.
      if (i == 5) return read_document_slowly(e, out);
      if (seen & (1u << i)) return fail("duplicate key \"" + std::string(key) + "\"");
      seen |= 1u << i;
      values[i] = v;
    }
    for (int i = 0; i < 5; ++i)
      if (!(seen & (1u << i))) return fail("missing key \"" + std::string(document_keys[i]) + "\"");
  } else {
    return fail("a record is neither an object nor an array");
  }
  std::string_view* texts[] = {&out.event_id, &out.sender, &out.sender_name, &out.body};
  for (int i = 0; i < 4; ++i) {
    if (values[i].type() != element_type::STRING) return fail("\"" + std::string(document_keys[i]) + "\" is not a string");
    *texts[i] = text_of(values[i]);
  }
  const element ts = values[4];
  if (ts.type() == element_type::UINT64) out.timestamp = ts.get_uint64().value_unsafe();
  else if (ts.type() == element_type::INT64 && ts.get_int64().value_unsafe() >= 0)
    out.timestamp = static_cast<std::uint64_t>(ts.get_int64().value_unsafe());
  else return fail("\"timestamp\" is not an unsigned integer");
  // For a record written as an array `formatted` is still empty, which reads as false.
  return read_formatted(formatted, out);
}

// All of a room but its documents, as copies that outlive the parser.
struct RoomFields {
  std::string room_id, room_name;
  bool reached_start = false, truncated = false;
  std::set<std::string> locked_events, redacted;
};

// A RoomIndex record; every document goes to `on_document(key, fields)` in file order.
template <typename OnDocument>
Status read_room(element e, RoomFields& r, OnDocument&& on_document) {
  // Six of the seven keys are required; "redacted" may be missing from an object, and read_set()
  // then leaves that set empty.
  auto f = record_fields(e, {"room_id", "room_name", "documents", "reached_start", "locked_events", "truncated", "redacted"}, 6);
  if (!f) return std::unexpected(f.error());
  auto room_id = string_of(*f, "room_id");
  if (!room_id) return std::unexpected(room_id.error());
  auto room_name = string_of(*f, "room_name");
  if (!room_name) return std::unexpected(room_name.error());
  auto reached = bool_of(*f, "reached_start");
  if (!reached) return std::unexpected(reached.error());
  auto truncated = bool_of(*f, "truncated");
  if (!truncated) return std::unexpected(truncated.error());
  r.room_id = std::move(*room_id);
  r.room_name = std::move(*room_name);
  r.reached_start = *reached;
  r.truncated = *truncated;
  auto docs = f->get("documents");
  if (docs->type() != element_type::OBJECT) return fail("\"documents\" is not an object");
  // Filled anew for each document, so on_document must copy the struct or use it before returning.
  DocumentFields d;
  // A key that occurs twice is passed on both times, and the callers let the later one win. When a
  // later document fails, on_document has already run for the earlier ones, so callers must
  // discard what they gathered.
  for (auto [key, value] : object_of(*docs)) {
    if (auto ok = read_document(value, d); !ok) return ok;
    on_document(key, d);
  }
  auto locked = f->get("locked_events");
  if (!locked) return fail("missing key \"locked_events\"");
  if (auto ok = read_set(*f, "locked_events", r.locked_events); !ok) return std::unexpected(ok.error());
  if (auto ok = read_set(*f, "redacted", r.redacted); !ok) return std::unexpected(ok.error());
  return {};
}

// Runs `read` on the parsed root while parser and buffer are alive. Both go when this returns, so
// the result of `read` must own its data and hold no views.
template <typename Read>
auto parse_json(std::string_view json, Read&& read) -> decltype(read(element{})) {
  simdjson::dom::parser parser;
  // simdjson reads a little past the end of its input and needs padding there, so the text is
  // copied. That copy is plaintext as well and is wiped below.
  simdjson::padded_string padded(json);
  element root;
  // Only a starting value; both branches below replace it.
  decltype(read(element{})) out = fail("");
  if (auto err = parser.parse(padded).get(root); err) out = fail(simdjson::error_message(err));
  else out = read(root);
  wipe(padded.data(), padded.size());
  return out;
}

}  // namespace

// Exactly 64 hex digits in either case. The id becomes a directory name, and these characters
// allow no separator and no dots in it.
bool is_account_identifier(std::string_view id) {
  if (id.size() != 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The account id is checked before it is joined to the path; anything but 64 hex digits gives an
// error instead of a directory.
Result<fs::path> search_index_dir(const std::string& account_id) {
  if (!is_account_identifier(account_id)) return fail("Invalid account identifier");
  auto data = app_data_dir();
  if (!data) return fail("Application data directory is unavailable");
  return *data / "search" / account_id;
}

// The name depends on the room id alone, so writing a room again replaces its file, and the reader
// can compute the name from the contents to compare them.
std::string search_index_file_name(std::string_view room_id) { return sha256_hex(room_id) + ".search"; }

namespace {

// Writes one member of "documents", without the comma between members, which is the caller's. Its
// fixed text is counted by hand in encoded_document_size(), so a change here needs one there.
void append_document(std::string& out, std::string_view key, std::string_view event_id, std::string_view sender,
                     std::string_view sender_name, std::string_view body, std::uint64_t timestamp, bool formatted) {
  append_json_string(out, key);
  out.append(":{\"event_id\":");
  append_json_string(out, event_id);
  out.append(",\"sender\":");
  append_json_string(out, sender);
  out.append(",\"sender_name\":");
  append_json_string(out, sender_name);
  out.append(",\"body\":");
  append_json_string(out, body);
  out.append(",\"timestamp\":");
  // The largest 64-bit number has 20 digits, so to_chars() cannot run out of room.
  char digits[24];
  auto [end, err] = std::to_chars(digits, digits + sizeof digits, timestamp);
  out.append(digits, end);
  if (formatted) out.append(",\"formatted\":true");
  out.push_back('}');
}

// Leaves the "documents" object open: members separated by commas must follow, and then
// append_tail(), which closes it and the record.
void append_head(std::string& out, std::string_view room_id, std::string_view room_name) {
  out.append("{\"room_id\":");
  append_json_string(out, room_id);
  out.append(",\"room_name\":");
  append_json_string(out, room_name);
  out.append(",\"documents\":{");
}

void append_tail(std::string& out, bool reached_start, const std::set<std::string>& locked, bool truncated,
                 const std::set<std::string>& redacted) {
  out.append("},\"reached_start\":");
  out.append(reached_start ? "true" : "false");
  out.append(",\"locked_events\":");
  append_set(out, locked);
  out.append(",\"truncated\":");
  out.append(truncated ? "true" : "false");
  out.append(",\"redacted\":");
  append_set(out, redacted);
  out.push_back('}');
}

// The length append_json_string() would write, without building it: two quotes, 2 for a short
// escape, 6 for another control character, 1 for any other byte. An "a" followed by a newline
// gives 2 + 1 + 2 = 5.
std::size_t json_string_size(std::string_view s) {
  std::size_t n = 2;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') n += 2;
    else if (c < 0x20) n += 6;
    else n += 1;
  }
  return n;
}

}  // namespace

// The exact size of one document in the JSON form. With key and event id "k", sender "s", name
// "n", body "hi" and timestamp 5, the strings take 3 + 3 + 3 + 3 + 4 = 16, the digit 1 and the
// fixed text 61, together 78. The comma is counted for the last document too, so a sum over a room
// is one byte high.
std::size_t encoded_document_size(std::string_view key, std::string_view event_id, std::string_view sender,
                                  std::string_view sender_name, std::string_view body, std::uint64_t timestamp,
                                  bool formatted) {
  char digits[24];
  auto [end, err] = std::to_chars(digits, digits + sizeof digits, timestamp);
  // :{"event_id":,"sender":,"sender_name":,"body":,"timestamp":} and the comma before the next,
  // and ,"formatted":true
  return json_string_size(key) + json_string_size(event_id) + json_string_size(sender) + json_string_size(sender_name) +
         json_string_size(body) + static_cast<std::size_t>(end - digits) + 60 + 1 + (formatted ? 17 : 0);
}

std::string encode_room_index(const RoomIndex& index) {
  std::string out;
  std::size_t estimate = 128;
  // Only spares reallocations: the event id is taken to be as long as the key, and escapes may
  // still make the text longer.
  for (const auto& [id, d] : index.documents) estimate += 2 * id.size() + d.sender.size() + d.sender_name.size() + d.body.size() + 80;
  out.reserve(estimate);
  append_head(out, index.room_id, index.room_name);
  bool first = true;
  for (const auto& [id, d] : index.documents) {
    if (!first) out.push_back(',');
    first = false;
    append_document(out, id, d.event_id, d.sender, d.sender_name, d.body, d.timestamp, d.formatted);
  }
  append_tail(out, index.reached_start, index.locked_events, index.truncated, index.redacted);
  return out;
}

// Gives the same JSON as encode_room_index(), but from the packed room. Each document's author
// number indexes `authors` unchecked, so the table must be the one the room was numbered against.
std::string encode_stored_room(const StoredRoom& room, const std::vector<Author>& authors) {
  std::string out;
  out.reserve(128 + room.body_bytes + room.size() * 160);
  append_head(out, room.room_id, room.room_name);
  BodyReader reader;
  // One cursor walks all keys in order; asking text.key(i) for each would start a new cursor every
  // time.
  for (KeyCursor c(room.text, 0); !c.done(); c.next()) {
    const std::size_t i = c.doc();
    if (i) out.push_back(',');
    const Author& a = authors[room.docs[i].author];
    // The body is a view that the reader's next call invalidates, so it is written out within this
    // round.
    append_document(out, c.key(), c.event_id(), a.sender, a.sender_name, room.body(i, reader), room.docs[i].timestamp,
                    room.docs[i].formatted != 0);
  }
  append_tail(out, room.reached_start, room.locked_events, room.truncated, room.redacted);
  return out;
}

Result<RoomIndex> decode_room_index(std::string_view json) {
  return parse_json(json, [](element root) -> Result<RoomIndex> {
    RoomFields f;
    RoomIndex r;
    auto ok = read_room(root, f, [&](std::string_view key, const DocumentFields& d) {
      // A member given twice keeps the later value.
      r.documents.insert_or_assign(std::string(key), Document{std::string(d.event_id), std::string(d.sender),
                                                              std::string(d.sender_name), std::string(d.body), d.timestamp,
                                                              d.formatted});
    });
    if (!ok) return std::unexpected(ok.error());
    r.room_id = std::move(f.room_id);
    r.room_name = std::move(f.room_name);
    r.reached_start = f.reached_start;
    r.truncated = f.truncated;
    r.locked_events = std::move(f.locked_events);
    r.redacted = std::move(f.redacted);
    return r;
  });
}

namespace {

struct AuthorKeyHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
    const std::size_t a = std::hash<std::string_view>{}(k.first);
    // The standard library has no hash for pairs. A bare XOR would send every pair whose sender
    // equals its name to 0; mixing in shifts of `a` prevents that and makes the order of the two
    // count.
    return a ^ (std::hash<std::string_view>{}(k.second) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
  }
};

}  // namespace

Result<LoadedRoom> decode_stored_room(std::string_view json) {
  return parse_json(json, [](element root) -> Result<LoadedRoom> {
    struct Entry {
      std::string_view key;
      DocumentFields fields;
    };
    // The entries hold only views, which is enough because the parser lives until this lambda
    // returns; room.append() and the finish() callback work from them.
    std::vector<Entry> entries;
    RoomFields f;
    auto ok = read_room(root, f, [&](std::string_view key, const DocumentFields& d) { entries.push_back({key, d}); });
    if (!ok) return std::unexpected(ok.error());
    // Files come sorted from the writer; other ones are sorted here, a member given twice keeping
    // its later value.
    bool sorted = true;
    // The strict comparison makes two equal keys count as unsorted, so a duplicate also takes the
    // path below that removes it.
    for (std::size_t i = 1; i < entries.size() && sorted; ++i) sorted = entries[i - 1].key < entries[i].key;
    if (!sorted) {
      // Must be stable: equal keys keep their file order, so the later value is the last one seen.
      // Members a=1, b=2, a=3 sort to a=1, a=3, b=2 and end as a=3, b=2.
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
      std::vector<Entry> last;
      last.reserve(entries.size());
      for (const Entry& e : entries) {
        if (!last.empty() && last.back().key == e.key) last.back() = e;
        else last.push_back(e);
      }
      entries = std::move(last);
    }
    LoadedRoom out;
    StoredRoom& room = out.room;
    room.room_id = std::move(f.room_id);
    room.room_name = std::move(f.room_name);
    room.reached_start = f.reached_start;
    room.truncated = f.truncated;
    room.locked_events = std::move(f.locked_events);
    room.redacted = std::move(f.redacted);
    room.docs.reserve(entries.size());
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::uint32_t, AuthorKeyHash> numbers;
    for (const Entry& e : entries) {
      // The number offered is the index the author gets if it is new, so the list must grow only
      // when `added` is true. Authors A, B, A are numbered 0, 1, 0.
      auto [it, added] = numbers.try_emplace({e.fields.sender, e.fields.sender_name}, static_cast<std::uint32_t>(out.authors.size()));
      if (added) out.authors.emplace_back(std::string(e.fields.sender), std::string(e.fields.sender_name));
      room.append(e.key, e.fields.event_id, e.fields.body, e.fields.timestamp, it->second, e.fields.formatted);
    }
    // Bodies are asked for by document position, so `entries` must keep the order of the append()
    // calls until this returns.
    room.finish([&](std::size_t i) { return entries[i].fields.body; });
    return out;
  });
}

// Writes the columns one after another with no names or marks between them;
// decode_stored_columns() takes them off in exactly this order.
std::string encode_stored_columns(const StoredRoom& room, const std::vector<Author>& authors, const Vocabulary& vocabulary) {
  using namespace column_bytes;
  std::string out;
  out.reserve(256 + room.text.body_bytes() + room.size() * 24);
  put_text(out, room.room_id);
  put_text(out, room.room_name);
  // Bit 0 is reached_start and bit 1 truncated, so 3 is the largest value, which the reader passes
  // as its limit.
  put_number(out, (room.reached_start ? 1u : 0u) | (room.truncated ? 2u : 0u));
  for (const std::set<std::string>* ids : {&room.locked_events, &room.redacted}) {
    put_number(out, ids->size());
    for (const std::string& id : *ids) put_text(out, id);
  }
  // The room's own authors, numbered in the order its documents first name them.
  std::unordered_map<std::uint32_t, std::uint32_t> local;
  // `local` maps an author's number in `authors` to its number in this file, and `order` is the
  // way back. Documents by authors 7, 3, 7 give the order 7, 3 and are written as 0, 1, 0, so the
  // file does not depend on the numbering outside it.
  std::vector<std::uint32_t> order;
  for (const DocEntry& d : room.docs)
    if (local.try_emplace(d.author, static_cast<std::uint32_t>(order.size())).second) order.push_back(d.author);
  put_number(out, order.size());
  for (std::uint32_t a : order) {
    put_text(out, authors[a].sender);
    put_text(out, authors[a].sender_name);
  }
  put_number(out, room.docs.size());
  // Each document's author with, in its lowest bit, whether the message came formatted.
  for (const DocEntry& d : room.docs) {
    put_number(out, d.timestamp);
    // Local author 1 with a formatted message gives 1 << 1 | 1 = 3, which the reader splits into 3
    // >> 1 = 1 and 3 & 1 = 1. `formatted` must be 0 or 1, as a larger value would run into the
    // author's bits.
    put_number(out, std::uint64_t{local[d.author]} << 1 | d.formatted);
  }
  room.text.save(out);
  room.words.save(out, vocabulary);
  return out;
}

// Each read takes its bytes off the front of `in`, so the order of the calls is the format. Texts
// are copied into the room, since the caller wipes the input afterwards.
Result<LoadedRoom> decode_stored_columns(std::string_view in) {
  using namespace column_bytes;
  auto damaged = [] { return fail("the conversation's columns are damaged"); };
  LoadedRoom out;
  StoredRoom& room = out.room;
  std::string_view room_id, room_name;
  std::uint64_t flags = 0;
  if (!get_text(in, room_id) || !get_text(in, room_name) || !get_number(in, flags, 3)) return damaged();
  room.room_id.assign(room_id);
  room.room_name.assign(room_name);
  room.reached_start = flags & 1;
  room.truncated = flags & 2;
  for (std::set<std::string>* ids : {&room.locked_events, &room.redacted}) {
    std::uint64_t count = 0;
    // The bytes left serve as the limit for this count and the ones below, since a count beyond
    // them cannot be genuine; memory is reserved by these numbers.
    if (!get_number(in, count, in.size())) return damaged();
    for (std::uint64_t i = 0; i < count; ++i) {
      std::string_view id;
      if (!get_text(in, id)) return damaged();
      ids->emplace(id);
    }
  }
  std::uint64_t authors = 0, documents = 0;
  if (!get_number(in, authors, in.size())) return damaged();
  out.authors.reserve(static_cast<std::size_t>(authors));
  for (std::uint64_t a = 0; a < authors; ++a) {
    std::string_view sender, name;
    if (!get_text(in, sender) || !get_text(in, name)) return damaged();
    out.authors.emplace_back(std::string(sender), std::string(name));
  }
  if (!get_number(in, documents, in.size())) return damaged();
  room.docs.resize(static_cast<std::size_t>(documents));
  for (DocEntry& d : room.docs) {
    std::uint64_t author_and_format = 0;
    if (!get_number(in, d.timestamp) || !get_number(in, author_and_format) || (author_and_format >> 1) >= authors)
      return damaged();
    // The range was checked on the full 64 bits before this cast; narrowed first, a number such as
    // 4294967296 would turn into 0 and pass. The check matters because authors are later indexed
    // by it directly. With no authors, any document is refused.
    d.author = static_cast<std::uint32_t>(author_and_format >> 1);
    d.formatted = author_and_format & 1;
  }
  // A document's position is its index in both `docs` and `text`, so the two must have the same
  // length.
  if (!room.text.restore(in) || room.text.size() != room.docs.size()) return damaged();
  // The words are the last column, so bytes left over mean damage as well.
  if (!room.words.restore(in, room.docs.size()) || !in.empty()) return damaged();
  room.finish_restored();
  return out;
}

namespace {

// One zstd frame stating its decompressed size; none when zstd fails or when the file would be
// larger than the reader takes (the JSON's own size is kept under that limit, so its first form
// is written instead).
std::optional<std::string> compress_json(std::string_view json) {
  // ZSTD_compressBound() is the worst case, so the output cannot run out of room; the string is
  // cut to the real size at the end.
  std::string packed(ZSTD_compressBound(json.size()), '\0');
  const std::size_t n = ZSTD_compress(packed.data(), packed.size(), json.data(), json.size(), file_compression_level);
  // The limit applies to the finished file, so what sealing adds is counted too. Compressed text
  // is still readable by anyone with zstd, hence the wipe.
  if (ZSTD_isError(n) || n + index_file_overhead > max_index_file_bytes) {
    wipe(packed);
    return std::nullopt;
  }
  packed.resize(n);
  return packed;
}

// Seals `payload` (wiped here, whatever the outcome) under a fresh nonce and writes it after
// `magic` as the conversation's file.
Status write_sealed_file(const SearchStore& store, std::string_view room_id, std::string_view magic, std::string& payload) {
  const std::string name = search_index_file_name(room_id);
  // Drawn anew for every write: the key stays the same, and a nonce used twice under one key would
  // break the encryption.
  XChaChaNonce nonce;
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    wipe(payload);
    return fail("Could not encrypt the search index");
  }
  // Bound to the final name, not the temporary one, because that is the name the reader will see.
  auto sealed = xchacha_seal(store.key->bytes(), nonce, payload, associated_data(store.account_id, name));
  // Comes before the result is looked at, so the plaintext goes on failure too.
  wipe(payload);
  if (!sealed) return fail("Could not encrypt the search index");

  const fs::path dir = *store.directory;
  fs::path temp;
  int fd = -1;
  // O_EXCL refuses a name that exists, and only then is another suffix tried, up to 16 times; any
  // other error ends the write at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const std::string suffix = random_suffix();
    if (suffix.empty()) return fail("Could not encrypt the search index");
    // In the same directory as the target, so the rename stays within one file system. The name
    // has no ".search" extension, so a temporary file left by a crash is skipped when the
    // directory is read.
    temp = dir / (".tmp" + suffix);
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return std::unexpected(io_error(errno));
  }
  if (fd < 0) return std::unexpected(io_error(EEXIST));
  auto failed = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(io_error(err));
  };
  std::string bytes;
  bytes.reserve(magic.size() + nonce.size() + sealed->size());
  bytes.append(magic);
  bytes.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  bytes.append(*sealed);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write() may take only part of the bytes; the loop goes on from where it stopped and repeats
    // a call that a signal interrupted.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return failed(errno);
  // Does not go through failed(), which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(io_error(err));
  }
  // Replaces an older file in one step: a reader finds either the old contents or the new, and
  // every failure before this leaves the old file in place.
  if (::rename(temp.c_str(), (dir / name).c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(io_error(err));
  }
  return {};
}

// Uses up `json`: it is wiped here or by write_sealed_file(), whichever form is written.
Status write_index_json(const SearchStore& store, std::string_view room_id, std::string& json) {
  std::optional<std::string> packed = compress_json(json);
  if (!packed) return write_sealed_file(store, room_id, plain_magic, json);
  wipe(json);
  return write_sealed_file(store, room_id, compressed_magic, *packed);
}

// Reads the whole file into `bytes`; an errno on failure.
int read_whole_file(const fs::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st {};
  // Opening a directory read-only succeeds, so it has to be turned away here. When fstat() itself
  // fails, `st` is still zeroed, S_ISDIR is false and errno is reported.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return err;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  for (;;) {
    // A read into a full buffer would return 0 just as at the end of the file, so there must be
    // room left. A file of 100 bytes is read, the buffer grows to 4196, the next read gives 0 and
    // the text is cut back to 100.
    if (got == bytes.size()) bytes.resize(got + 4096);  // the file grew since fstat
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  ::close(fd);
  return 0;
}

// The JSON of a compressed payload: exactly one frame that states its size, no larger than a file
// may be, and decompressing to that size; none otherwise.
std::optional<std::string> decompress_json(std::string_view packed) {
  // The stated size is checked before memory is taken for it, because a short frame can claim a
  // huge one.
  const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size > max_index_file_bytes) return std::nullopt;
  // Refuses bytes after the frame: a frame of 50 bytes in a payload of 60 does not match. An error
  // code from zstd does not match the size either.
  if (ZSTD_findFrameCompressedSize(packed.data(), packed.size()) != packed.size()) return std::nullopt;
  std::string json(static_cast<std::size_t>(size), '\0');
  const std::size_t n = ZSTD_decompress(json.data(), json.size(), packed.data(), packed.size());
  if (ZSTD_isError(n) || n != json.size()) {
    wipe(json);
    return std::nullopt;
  }
  return json;
}

// A file's decrypted (and decompressed) payload: the JSON of a record, or the columns.
struct OpenedFile {
  std::string text;
  bool columns = false;
};

// Steps 1 to 8 of reading a file: its decrypted payload, a skip, or the reason it cannot be used.
std::variant<SkippedEntry, OpenedFile, Error> open_index_file(const SearchStore& store, const fs::path& path) {
  const fs::path file_name = path.filename();
  if (file_name.extension() != ".search" || file_name.string() == ".search") return SkippedEntry{};
  // The size is checked before reading, so a file over the limit is never loaded.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    // A directory has no size: it fails where the whole file is read.
    if (!fs::is_directory(path)) return Error(ec.message());
  } else if (size > max_index_file_bytes) {
    return Error("Search index is too large. Clear it to rebuild safely.");
  }
  std::string bytes;
  if (const int err = read_whole_file(path, bytes)) return Error(std::strerror(err));
  const std::string name = file_name.string();
  if (!simdjson::validate_utf8(name.data(), name.size())) return Error("Invalid search index filename");
  const std::string_view magic = std::string_view(bytes).substr(0, magic_size);
  // The length must be checked before the nonce is copied below, which reads past the magic
  // without a check of its own.
  if (bytes.size() < index_file_overhead || (magic != plain_magic && magic != compressed_magic && magic != columns_magic))
    return Error(damaged_text);
  // Asked only after the magic, so a damaged file is reported as damaged even while the key is
  // unavailable.
  if (!store.key) return Error("Protected search is unavailable");
  XChaChaNonce nonce;
  std::memcpy(nonce.data(), bytes.data() + magic_size, nonce.size());
  auto plain = xchacha_open(store.key->bytes(), nonce, std::string_view(bytes).substr(magic_size + nonce.size()),
                            associated_data(store.account_id, name));
  // Decryption cannot tell a wrong key from altered bytes, another account or a changed file name,
  // so all of these give this message.
  if (!plain) return Error(locked_text);
  if (magic == plain_magic) return OpenedFile{std::move(*plain), false};
  auto text = decompress_json(*plain);
  // The compressed plaintext goes before the result is checked, so it is wiped when decompression
  // fails too.
  wipe(*plain);
  if (!text) return Error(damaged_text);
  return OpenedFile{std::move(*text), magic == columns_magic};
}

// Steps 9 to 11 with the given parser; the plaintext is wiped whatever the outcome.
template <typename Record, typename Decode, typename RoomId>
std::variant<SkippedEntry, Record, Error> finish_reading(const SearchStore& store, const fs::path& path, Decode&& decode,
                                                         RoomId&& room_id) {
  auto opened = open_index_file(store, path);
  if (auto* skipped = std::get_if<SkippedEntry>(&opened)) return *skipped;
  if (auto* error = std::get_if<Error>(&opened)) return std::move(*error);
  std::string& plain = std::get<OpenedFile>(opened).text;
  // The decoder's result must own its data, as the text it was read from is wiped on the next
  // line.
  auto parsed = decode(plain, std::get<OpenedFile>(opened).columns);
  wipe(plain);
  if (!parsed) return Error(format_text, {parsed.error().full_text()});
  // Opening the file proved only that it was sealed under this name; this compares the name with
  // the room the contents speak of.
  if (search_index_file_name(room_id(*parsed)) != path.filename().string())
    return Error("Search index belongs to a different conversation");
  return std::move(*parsed);
}

}  // namespace

Status write_search_index(const SearchStore& store, const RoomIndex& index) {
  // Comes before the memory-only test, so a closed store gives an error even where nothing would
  // be written; an open store kept in memory reports success without a file.
  if (store.closed.load()) return fail(store_closed_text);
  if (store.memory_only()) return {};
  std::string json = encode_room_index(index);
  return write_index_json(store, index.room_id, json);
}

Status write_search_index(const SearchStore& store, const StoredRoom& room, const std::vector<Author>& authors,
                          const Vocabulary& vocabulary) {
  if (store.closed.load()) return fail(store_closed_text);
  if (store.memory_only()) return {};
  std::string columns = encode_stored_columns(room, authors, vocabulary);
  std::optional<std::string> packed = compress_json(columns);
  // Wiped before the outcome is looked at, since the fallback encodes the room again and needs
  // nothing from the columns.
  wipe(columns);
  if (packed) return write_sealed_file(store, room.room_id, columns_magic, *packed);
  // Columns too large for a file: the JSON form, which the limits of the room keep within one.
  std::string json = encode_stored_room(room, authors);
  return write_index_json(store, room.room_id, json);
}

// Both decoders give a LoadedRoom whose author numbers refer to its own `authors` list, so the
// caller need not know which form the file had.
std::variant<SkippedEntry, LoadedRoom, Error> load_search_index_file(const SearchStore& store, const fs::path& path) {
  return finish_reading<LoadedRoom>(
      store, path, [](std::string_view text, bool columns) { return columns ? decode_stored_columns(text) : decode_stored_room(text); },
      [](const LoadedRoom& r) -> const std::string& { return r.room.room_id; });
}

}  // namespace tovren::search
