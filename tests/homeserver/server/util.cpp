// Errors, the request context, the router, ids, hashes and tokens.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <filesystem>

#include "homeserver.h"

namespace ths {

// Leaves by throwing, so callers can use it as a guard and go on without a return.
void fail(int status, std::string errcode, std::string error, json extra) {
  throw MatrixError{status, std::move(errcode), std::move(error), std::move(extra)};
}

// Parses on the first call and keeps the result in body_, so later calls return the same object
// without parsing again. A failed parse stores nothing. Handlers can rely on getting an object: an
// empty body, broken JSON and a valid non-object such as [1] are refused here.
const json& Request::body() {
  if (!body_) {
    if (http.body.empty()) fail(400, "M_NOT_JSON", "Content not JSON.");
    // The false turns off parse exceptions; broken input comes back as a discarded value instead,
    // which is tested next.
    json parsed = json::parse(http.body, nullptr, false);
    if (parsed.is_discarded()) fail(400, "M_NOT_JSON", "Content not JSON.");
    if (!parsed.is_object()) bad_json("Content must be a JSON object.");
    body_ = std::move(parsed);
  }
  return *body_;
}

// An absent parameter is nullopt, whereas "?since=" gives an empty string. When a name is repeated
// this returns the first value; query_all returns them all.
std::optional<std::string> Request::query(const std::string& name) const {
  if (!http.has_param(name)) return std::nullopt;
  return http.get_param_value(name);
}

std::vector<std::string> Request::query_all(const std::string& name) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < http.get_param_value_count(name); ++i) out.push_back(http.get_param_value(name, i));
  return out;
}

std::string Request::header(const std::string& name) const { return http.get_header_value(name); }

// Skips the first character, taken to be '/', and keeps empty segments: "/a/b" gives a, b and
// "/a/" gives a and an empty string. A state event path with an empty state key depends on that
// last empty segment. An empty path gives no segments.
static std::vector<std::string> split_path(const std::string& p) {
  std::vector<std::string> out;
  size_t start = 1;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    out.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void Router::add(const std::string& method, const std::string& pattern, Auth auth, Handler handler) {
  routes_.push_back(Route{method, split_path(pattern), auth, std::move(handler)});
}

// Routes are tried in the order they were added and the first full match wins, so a literal route
// must be added before a {} route that covers the same path. params is written only on a match.
// allowed_other_method tells the caller, when nullptr is returned, that the path exists under
// another method; it can also be true next to a found route.
const Route* Router::match(const std::string& method, const std::vector<std::string>& segments,
                           std::vector<std::string>& params, bool& allowed_other_method) const {
  allowed_other_method = false;
  for (const auto& r : routes_) {
    if (r.segments.size() != segments.size()) continue;
    std::vector<std::string> p;
    bool ok = true;
    for (size_t i = 0; i < segments.size() && ok; ++i) {
      if (r.segments[i] == "{}") p.push_back(segments[i]);
      else ok = r.segments[i] == segments[i];
    }
    if (!ok) continue;
    if (r.method != method) {
      allowed_other_method = true;
      continue;
    }
    params = std::move(p);
    return &r;
  }
  return nullptr;
}

// The database path is built from data_dir because dir has been moved from by then. Members are
// initialised in declaration order, so data_dir must be declared before db. The saved position is
// loaded here so that numbering continues after a restart.
Homeserver::Homeserver(std::string name, std::string dir)
    : server_name(std::move(name)), data_dir(std::move(dir)), db(data_dir + "/homeserver.db") {
  create_schema(db);
  if (auto row = db.one("SELECT value FROM meta WHERE key='pos'")) pos_ = std::stoll(row->text(0));
  if (auto row = db.one("SELECT value FROM meta WHERE key='config'")) config = json::parse(row->text(0));
  json defaults = {
      {"login_flows", json::array({{{"type", "m.login.password"}}})},
      {"registration_enabled", true},
      {"registration_flows", json::array({{{"stages", json::array({"m.login.dummy"})}}})},
      {"registration_tokens", json::array()},
      {"terms_policies", json::object()},
      {"access_token_lifetime_ms", 300000},
      {"max_upload_size", 50 * 1024 * 1024},
      {"rate_limit_retry_after_ms", 1000},
      {"sync_timeline_default_limit", 10},  // a room's timeline events in one sync when the filter names no limit
      {"cross_signing_upload_requires_password", false},
  };
  // Stored settings win and defaults fill just the missing keys, so a setting added later also
  // reaches an existing database.
  if (!config.is_object()) config = json::object();
  for (auto& [k, v] : defaults.items())
    if (!config.contains(k)) config[k] = v;
  pos_at_begin_ = pos_;
}

// Advances the counter in memory; commit is what saves it, and it compares with the value noted by
// begin. Positions should therefore be drawn between the two.
int64_t Homeserver::next_pos() { return ++pos_; }

// IMMEDIATE takes SQLite's write lock at once instead of at the first write.
void Homeserver::begin() {
  db.exec("BEGIN IMMEDIATE");
  pos_at_begin_ = pos_;
}

void Homeserver::commit() {
  bool moved = pos_ != pos_at_begin_;
  // Written inside the transaction, so the saved position and the rows that use it are stored
  // together or not at all.
  if (moved) db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('pos', ?)", std::to_string(pos_));
  db.exec("COMMIT");
  pos_at_begin_ = pos_;
  // Waiters are woken after COMMIT, so that they find the new rows, and not at all when no
  // position was drawn.
  if (moved) changed.notify_all();
}

void Homeserver::rollback() {
  db.exec("ROLLBACK");
  // The positions are handed out again. After a begin at 40 that reached 42, the next one is 41
  // once more, so a membership entry with upto 42 would miss the new 41 and is dropped.
  pos_ = pos_at_begin_;
  // A sync inside the rolled-back transaction may have read up to a position now taken back.
  std::erase_if(memberships, [this](const auto& entry) { return entry.second.upto > pos_; });
}

// Uses letters and digits alone, one per random byte, which need no escaping in a URL.
std::string Homeserver::random_id(size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<unsigned char> bytes(length);
  RAND_bytes(bytes.data(), static_cast<int>(length));
  std::string out;
  for (auto b : bytes) out += alphabet[b % 62];
  return out;
}

std::string Homeserver::new_event_id() {
  // Room versions 4 and later: '$' and 43 url-safe base64 characters.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<unsigned char> bytes(43);
  RAND_bytes(bytes.data(), 43);
  std::string out = "$";
  // 256 is a multiple of 64, so the remainder favours no character.
  for (auto b : bytes) out += alphabet[b % 64];
  return out;
}

std::string Homeserver::new_room_id() { return "!" + random_id(18) + ":" + server_name; }

// Wall clock time, so that stored expiry times still compare correctly after a restart.
int64_t Homeserver::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Two lowercase digits per byte, high half first: 0xAF becomes "af".
static std::string hex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string Homeserver::sha256_hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return hex(md, len);
}

static std::string pbkdf2(const std::string& password, const std::string& salt) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 1000,
                    EVP_sha256(), sizeof out, out);
  return hex(out, sizeof out);
}

// The stored form is 32 hex digits of salt, '$' and 64 hex digits of key. The salt goes into the
// derivation as its hex text, not as the 16 raw bytes, and verify_password has to do the same.
std::string Homeserver::hash_password(const std::string& password) {
  unsigned char salt[16];
  RAND_bytes(salt, sizeof salt);
  std::string s = hex(salt, sizeof salt);
  return s + "$" + pbkdf2(password, s);
}

bool Homeserver::verify_password(const std::string& password, const std::string& stored) {
  // Hex text contains no '$', so the first one ends the salt.
  auto dollar = stored.find('$');
  if (dollar == std::string::npos) return false;
  std::string expected = pbkdf2(password, stored.substr(0, dollar));
  std::string actual = stored.substr(dollar + 1);
  // CRYPTO_memcmp takes the same time wherever the first difference lies. It reads just the
  // shorter length, so the size comparison is what rejects a truncated or empty key.
  return CRYPTO_memcmp(expected.data(), actual.data(), std::min(expected.size(), actual.size())) == 0 &&
         expected.size() == actual.size();
}

// Reverses make_token: "s42" gives 42. At most 18 digits are taken, and the largest such number
// stays below the int64_t limit of about 9.2e18, so the sum cannot overflow.
int64_t parse_token(const std::string& token) {
  if (token.size() < 2 || token[0] != 's') invalid_param("Unknown token");
  int64_t v = 0;
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9' || i > 18) invalid_param("Unknown token");
    v = v * 10 + (token[i] - '0');
  }
  return v;
}

std::string make_token(int64_t pos) { return "s" + std::to_string(pos); }

std::string to_lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char. It
  // works byte by byte, so multi-byte UTF-8 letters are not folded.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// For "@alice:localhost" the colon is at 6, so five characters from index 1 give "alice". The id
// must not be empty, or substr throws.
std::string user_localpart(const std::string& user_id) {
  auto colon = user_id.find(':');
  return user_id.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
}

// The shortest accepted form is "@a:b": at least one character before the first colon and one
// after it, and 255 bytes at most.
bool valid_user_id(const std::string& user_id) {
  if (user_id.size() < 4 || user_id[0] != '@' || user_id.size() > 255) return false;
  auto colon = user_id.find(':');
  return colon != std::string::npos && colon > 1 && colon + 1 < user_id.size();
}

bool glob_match(const std::string& pattern, const std::string& text) {
  // '*' matches any run, '?' one character.
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and lets it match nothing at first. On a later mismatch the search
      // returns here and gives the star one more character: "a*c" on "abcc" retries from text
      // positions 2 and 3 before both strings end together.
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

static bool any_glob(const json& list, const std::string& value) {
  for (const auto& p : list)
    if (p.is_string() && glob_match(p.get<std::string>(), value)) return true;
  return false;
}

// A list that is present but empty differs from an absent one: "types": [] lets no event through,
// while without "types" each type passes. The not_ lists are tested first, so they win over the
// matching allow list.
bool filter_matches(const json& f, const Event& e) {
  if (!f.is_object()) return true;
  if (f.contains("not_types") && any_glob(f["not_types"], e.type)) return false;
  if (f.contains("types") && f["types"].is_array() && !any_glob(f["types"], e.type)) return false;
  if (f.contains("not_senders") && any_glob(f["not_senders"], e.sender)) return false;
  if (f.contains("senders") && f["senders"].is_array() && !any_glob(f["senders"], e.sender)) return false;
  if (f.contains("not_rooms") && any_glob(f["not_rooms"], e.room_id)) return false;
  if (f.contains("rooms") && f["rooms"].is_array() && !any_glob(f["rooms"], e.room_id)) return false;
  if (f.contains("contains_url") && f["contains_url"].is_boolean()) {
    bool has = e.content.contains("url") && e.content["url"].is_string();
    if (has != f["contains_url"].get<bool>()) return false;
  }
  return true;
}

// Accepts inline JSON, told apart by its leading '{', or the id of a stored filter. An empty value
// means no filtering. The lookup includes user_id, so a user cannot name another user's filter.
json parse_filter_param(Homeserver& hs, const std::string& user_id, const std::string& value) {
  if (value.empty()) return json::object();
  if (value[0] == '{') {
    json f = json::parse(value, nullptr, false);
    if (f.is_discarded() || !f.is_object()) fail(400, "M_NOT_JSON", "filter is not valid JSON");
    return f;
  }
  auto row = hs.db.one("SELECT filter FROM filters WHERE filter_id=? AND user_id=?",
                       static_cast<int64_t>(std::strtoll(value.c_str(), nullptr, 10)), user_id);
  if (!row) not_found("No such filter");
  return json::parse(row->text(0));
}

}  // namespace ths
