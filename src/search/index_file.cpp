#include "search/index_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "accounts/identity.h"

namespace tovren::search {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view magic{"TOVREN-SEARCH-1\0", 16};
constexpr std::string_view associated_label = "tovren-search-v1";  // 16 characters
static_assert(associated_label.size() == 16);

constexpr const char* damaged_text = "Search index is damaged or from a newer version. Clear it to rebuild.";
constexpr const char* locked_text = "Search index could not be unlocked. Clear it to rebuild with this device's key.";
constexpr const char* format_text = "Search index has an unsupported format. Clear it to rebuild.";

std::string associated_data(std::string_view account_id, std::string_view file_name) {
  std::string ad;
  ad.reserve(associated_label.size() + account_id.size() + file_name.size() + 2);
  ad.append(associated_label).push_back('\0');
  ad.append(account_id).push_back('\0');
  ad.append(file_name);
  return ad;
}

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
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

Error io_error(int err) { return Error(std::strerror(err)); }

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
std::string_view text_of(element e) {
  std::string_view t;
  if (e.get(t) != simdjson::SUCCESS) return {};
  return t;
}

struct Fields {
  std::vector<std::pair<std::string_view, element>> values;
  std::optional<element> get(std::string_view k) const {
    for (const auto& [key, v] : values)
      if (key == k) return v;
    return std::nullopt;
  }
};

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
    if (i++ >= required) break;
    if (!f.get(n)) return fail("missing key \"" + std::string(n) + "\"");
  }
  return f;
}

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

Result<Document> read_document(element e) {
  auto f = record_fields(e, {"event_id", "sender", "sender_name", "body", "timestamp"}, 5);
  if (!f) return std::unexpected(f.error());
  Document d;
  auto event_id = string_of(*f, "event_id");
  auto sender = string_of(*f, "sender");
  auto sender_name = string_of(*f, "sender_name");
  auto body = string_of(*f, "body");
  if (!event_id) return std::unexpected(event_id.error());
  if (!sender) return std::unexpected(sender.error());
  if (!sender_name) return std::unexpected(sender_name.error());
  if (!body) return std::unexpected(body.error());
  auto ts = f->get("timestamp");
  if (ts->type() == element_type::UINT64) d.timestamp = ts->get_uint64().value_unsafe();
  else if (ts->type() == element_type::INT64 && ts->get_int64().value_unsafe() >= 0)
    d.timestamp = static_cast<std::uint64_t>(ts->get_int64().value_unsafe());
  else return fail("\"timestamp\" is not an unsigned integer");
  d.event_id = std::move(*event_id);
  d.sender = std::move(*sender);
  d.sender_name = std::move(*sender_name);
  d.body = std::move(*body);
  return d;
}

Result<RoomIndex> read_room_index(element e) {
  auto f = record_fields(e, {"room_id", "room_name", "documents", "reached_start", "locked_events", "truncated", "redacted"}, 6);
  if (!f) return std::unexpected(f.error());
  RoomIndex r;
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
  for (auto [key, value] : object_of(*docs)) {
    auto d = read_document(value);
    if (!d) return std::unexpected(d.error());
    // A member given twice keeps the later value.
    r.documents.insert_or_assign(std::string(key), std::move(*d));
  }
  auto locked = f->get("locked_events");
  if (!locked) return fail("missing key \"locked_events\"");
  if (auto ok = read_set(*f, "locked_events", r.locked_events); !ok) return std::unexpected(ok.error());
  if (auto ok = read_set(*f, "redacted", r.redacted); !ok) return std::unexpected(ok.error());
  return r;
}

}  // namespace

bool is_account_identifier(std::string_view id) {
  if (id.size() != 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

Result<fs::path> search_index_dir(const std::string& account_id) {
  if (!is_account_identifier(account_id)) return fail("Invalid account identifier");
  auto data = app_data_dir();
  if (!data) return fail("Application data directory is unavailable");
  return *data / "search" / account_id;
}

std::string search_index_file_name(std::string_view room_id) { return sha256_hex(room_id) + ".search"; }

std::string encode_room_index(const RoomIndex& index) {
  std::string out;
  std::size_t estimate = 128;
  for (const auto& [id, d] : index.documents) estimate += 2 * id.size() + d.sender.size() + d.sender_name.size() + d.body.size() + 80;
  out.reserve(estimate);
  out.append("{\"room_id\":");
  append_json_string(out, index.room_id);
  out.append(",\"room_name\":");
  append_json_string(out, index.room_name);
  out.append(",\"documents\":{");
  bool first = true;
  for (const auto& [id, d] : index.documents) {
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, id);
    out.append(":{\"event_id\":");
    append_json_string(out, d.event_id);
    out.append(",\"sender\":");
    append_json_string(out, d.sender);
    out.append(",\"sender_name\":");
    append_json_string(out, d.sender_name);
    out.append(",\"body\":");
    append_json_string(out, d.body);
    out.append(",\"timestamp\":");
    out.append(std::to_string(d.timestamp));
    out.push_back('}');
  }
  out.append("},\"reached_start\":");
  out.append(index.reached_start ? "true" : "false");
  out.append(",\"locked_events\":");
  append_set(out, index.locked_events);
  out.append(",\"truncated\":");
  out.append(index.truncated ? "true" : "false");
  out.append(",\"redacted\":");
  append_set(out, index.redacted);
  out.push_back('}');
  return out;
}

Result<RoomIndex> decode_room_index(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(json);
  element root;
  Result<RoomIndex> out = fail("");
  if (auto err = parser.parse(padded).get(root); err) out = fail(simdjson::error_message(err));
  else out = read_room_index(root);
  wipe(padded.data(), padded.size());
  return out;
}

Status write_search_index(const SearchStore& store, const RoomIndex& index) {
  if (store.closed.load()) return fail(store_closed_text);
  if (store.memory_only()) return {};
  const std::string name = search_index_file_name(index.room_id);
  std::string json = encode_room_index(index);
  XChaChaNonce nonce;
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    wipe(json);
    return fail("Could not encrypt the search index");
  }
  auto sealed = xchacha_seal(store.key->bytes(), nonce, json, associated_data(store.account_id, name));
  wipe(json);
  if (!sealed) return fail("Could not encrypt the search index");

  const fs::path dir = *store.directory;
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const std::string suffix = random_suffix();
    if (suffix.empty()) return fail("Could not encrypt the search index");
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
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return failed(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(io_error(err));
  }
  if (::rename(temp.c_str(), (dir / name).c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(io_error(err));
  }
  return {};
}

std::variant<SkippedEntry, RoomIndex, Error> read_search_index_file(const SearchStore& store, const fs::path& path) {
  const fs::path file_name = path.filename();
  if (file_name.extension() != ".search" || file_name.string() == ".search") return SkippedEntry{};
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    // A directory has no size: it fails where the whole file is read.
    if (!fs::is_directory(path)) return Error(ec.message());
  } else if (size > max_index_file_bytes) {
    return Error("Search index is too large. Clear it to rebuild safely.");
  }
  std::string bytes;
  {
    if (fs::is_directory(path)) return Error(std::strerror(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error(std::strerror(errno ? errno : EIO));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return Error(std::strerror(EIO));
  }
  const std::string name = file_name.string();
  if (!simdjson::validate_utf8(name.data(), name.size())) return Error("Invalid search index filename");
  if (bytes.size() < index_file_overhead || std::string_view(bytes).substr(0, magic.size()) != magic) return Error(damaged_text);
  if (!store.key) return Error("Protected search is unavailable");
  XChaChaNonce nonce;
  std::memcpy(nonce.data(), bytes.data() + 16, nonce.size());
  auto plain = xchacha_open(store.key->bytes(), nonce, std::string_view(bytes).substr(40),
                            associated_data(store.account_id, name));
  if (!plain) return Error(locked_text);
  auto parsed = decode_room_index(*plain);
  wipe(*plain);
  if (!parsed) return Error(format_text, {parsed.error().full_text()});
  if (search_index_file_name(parsed->room_id) != name) return Error("Search index belongs to a different conversation");
  return std::move(*parsed);
}

}  // namespace tovren::search
