// The test homeserver's shared state and the helpers every endpoint area uses:
// errors, the request context, the router, events and room state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage.h"

#include <httplib.h>

namespace ths {

using json = nlohmann::json;

// The client-server API's path prefix, where every endpoint area adds its routes.
inline const std::string v3 = "/_matrix/client/v3";

// An error answer: HTTP status, Matrix error code, text, and extra fields.
struct MatrixError {
  int status;
  std::string errcode;
  std::string error;
  json extra = json::object();
};

[[noreturn]] void fail(int status, std::string errcode, std::string error, json extra = json::object());
[[noreturn]] inline void forbidden(std::string text) { fail(403, "M_FORBIDDEN", std::move(text)); }
[[noreturn]] inline void not_found(std::string text) { fail(404, "M_NOT_FOUND", std::move(text)); }
[[noreturn]] inline void bad_json(std::string text) { fail(400, "M_BAD_JSON", std::move(text)); }
[[noreturn]] inline void missing_param(std::string text) { fail(400, "M_MISSING_PARAM", std::move(text)); }
[[noreturn]] inline void invalid_param(std::string text) { fail(400, "M_INVALID_PARAM", std::move(text)); }

struct Session {
  std::string user_id;
  std::string device_id;
};

struct Request {
  Request(const httplib::Request& h, std::vector<std::string> p, std::unique_lock<std::mutex>* g)
      : http(h), params(std::move(p)), guard(g) {}
  const httplib::Request& http;
  std::vector<std::string> params;  // decoded path placeholders, in order
  std::unique_lock<std::mutex>* guard = nullptr;
  std::optional<Session> session;  // the held server lock (long-polling waits on it)

  // The body as a JSON object; M_NOT_JSON when it does not parse, M_BAD_JSON when not an object.
  const json& body();
  std::optional<std::string> query(const std::string& name) const;
  std::vector<std::string> query_all(const std::string& name) const;
  const std::string& user() const { return session->user_id; }
  const std::string& device() const { return session->device_id; }
  std::string header(const std::string& name) const;

 private:
  std::optional<json> body_;
};

struct Response {
  int status = 200;
  json body = json::object();
  std::optional<std::string> raw;  // a non-JSON body (media)
  std::string content_type = "application/json";
  std::map<std::string, std::string> headers;
  Response() = default;
  Response(json b) : body(std::move(b)) {}  // NOLINT: handlers return JSON directly
};

enum class Auth { none, required, optional, allow_expired };
using Handler = std::function<Response(Request&)>;

struct Route {
  std::string method;
  std::vector<std::string> segments;  // "{}" is a placeholder
  Auth auth;
  Handler handler;
};

class Router {
 public:
  // pattern: "/_matrix/client/v3/rooms/{}/send/{}/{}"
  void add(const std::string& method, const std::string& pattern, Auth auth, Handler handler);
  // Finds the route for method and decoded path segments; sets allowed_other_method when only the
  // method differs.
  const Route* match(const std::string& method, const std::vector<std::string>& segments,
                     std::vector<std::string>& params, bool& allowed_other_method) const;

 private:
  std::vector<Route> routes_;
};

// A stored event as read back from the events table.
struct Event {
  int64_t pos = 0;
  std::string event_id;
  std::string room_id;
  std::string type;
  std::optional<std::string> state_key;
  std::string sender;
  json content;
  int64_t origin_server_ts = 0;
  std::optional<std::string> redacts;
  std::optional<std::string> rel_type;
  std::optional<std::string> relates_to;
  std::optional<std::string> prev_state_id;
  std::optional<std::string> txn_id;
  std::optional<std::string> txn_device;
  std::optional<std::string> redacted_by;
};

using StateKey = std::pair<std::string, std::string>;  // (type, state_key)
using StateMap = std::map<StateKey, Event>;

struct Faults {
  int64_t delay_ms = 0;
  int64_t fail_count = 0;
  int fail_status = 500;
  std::string fail_errcode = "M_UNKNOWN";
  int64_t retry_after_ms = 1000;
  int64_t drop_count = 0;
  bool hang_sync = false;
  // When set, failures and drops hit only requests whose path ends with it ("/sync"); the others
  // answer and leave the counts alone.
  std::string fail_path;
  // When set as well, only requests about this room (its id is one of the path's segments).
  std::string fail_room;
  // Requests that the failures and drops let through first (of those they would hit).
  int64_t pass_count = 0;
  // Requests whose path ends with `slow_path` answer `slow_ms` later (the others at once).
  std::string slow_path;
  int64_t slow_ms = 0;
  // While set, every request is logged (GET /_tovren_test/requests).
  bool log_requests = false;
};

class Homeserver {
 public:
  Homeserver(std::string server_name, std::string data_dir);

  const std::string server_name;
  const std::string data_dir;
  Db db;
  json config;  // settings tests may change through the admin endpoint
  Faults faults;
  std::mutex faults_mutex;  // faults are read before the big lock is taken
  int held_syncs = 0;       // syncs the hang_sync switch holds now (under faults_mutex)
  // When each event send arrived (its whole request read), on the steady clock that every process
  // of the machine shares, before it waits for the big lock: benchmarks time a client's way from a
  // key press to the wire (GET /_tovren_test/send_arrivals). Under faults_mutex.
  std::vector<json> send_arrivals;
  // {method, path, started_ns, ended_ns} of each request answered while Faults::log_requests is
  // set, in the order they ended (steady clock). Under faults_mutex.
  std::vector<json> request_log;
  int syncs_answered = 0;   // syncs answered so far, so a test can tell when a client asked again (same)
  int password_logins = 0;  // password logins received so far, accepted or not (same)

  // Every request runs under this lock, inside one SQLite transaction.
  std::mutex lock;
  std::condition_variable changed;  // notified when the stream position moves
  bool stopping = false;

  // Stream positions: one counter over events, receipts, typing, account data, to-device,
  // device lists and presence. Sync tokens name a position.
  int64_t current_pos() const { return pos_; }
  int64_t next_pos();
  void begin();
  void commit();
  void rollback();

  // Interactive-authentication sessions: session id -> state.
  struct UiaSession {
    std::set<std::string> completed;
    json params;
    std::string kind;    // what the session authorises (a request path)
    std::string user_id;  // empty for registration
  };
  std::map<std::string, UiaSession> uia_sessions;

  // Typing: room -> user -> expiry (ms since epoch); the position of each room's last change.
  std::map<std::string, std::map<std::string, int64_t>> typing;
  std::map<std::string, int64_t> typing_pos;
  // Every typing notice the homeserver took, in order ({room_id, user_id, typing, timeout}): tests
  // count what a client sent (GET /_tovren_test/typing_notices).
  std::vector<json> typing_notices;
  // Every read receipt request the homeserver took, in order ({room_id, user_id, receipt_type,
  // event_id, thread_id}; GET /_tovren_test/receipt_requests).
  std::vector<json> receipt_requests;

  // Each user's latest member event in every room they have one in, as far as position `upto`: a
  // sync reads only the member events after it. A rollback drops what was read past the positions
  // it takes back.
  struct OwnMembership {
    std::string membership;
    int64_t pos = 0;
    std::string event_id;
  };
  struct MembershipsOf {
    int64_t upto = -1;
    std::map<std::string, OwnMembership> rooms;  // room_id ->
  };
  std::map<std::string, MembershipsOf> memberships;

  // ---- users and tokens (auth.cpp)
  std::optional<Session> session_for_token(const std::string& token, bool& expired);
  // The refresh token that the one hashed as `refresh_hash` replaced is no longer valid.
  void revoke_replaced_refresh_token(const std::string& refresh_hash);
  bool user_exists(const std::string& user_id);

  // ---- events and state (events.cpp)
  std::optional<Event> find_event(const std::string& event_id);
  Event event_from_row(const Row& row);
  // State of a room just after the event at position pos (pos < 0: the current state).
  StateMap state_at(const std::string& room_id, int64_t pos = -1);
  std::optional<Event> state_event(const std::string& room_id, const std::string& type, const std::string& key);
  std::string membership(const std::string& room_id, const std::string& user_id, int64_t pos = -1);
  std::vector<std::string> joined_members(const std::string& room_id);
  std::vector<std::string> rooms_of(const std::string& user_id, const std::string& membership);
  std::optional<std::string> room_version(const std::string& room_id);
  bool room_exists(const std::string& room_id) { return room_version(room_id).has_value(); }

  // Checks the event against the room's authorisation rules and stores it; returns it.
  // Throws M_FORBIDDEN (or another error) when refused.
  Event send_event(const std::string& room_id, const std::string& sender, const std::string& type,
                   json content, std::optional<std::string> state_key,
                   const std::optional<Session>& txn_session = std::nullopt,
                   const std::optional<std::string>& txn_id = std::nullopt);
  // Client format of an event as seen by viewer (unsigned: age, transaction id, prev_content,
  // redacted_because, relation aggregations).
  json client_event(const Event& e, const std::optional<Session>& viewer, bool with_room_id = true);
  json stripped_state(const std::string& room_id, const std::string& for_user);
  // Whether the user may see the event (membership and history visibility).
  bool can_see(const std::string& user_id, const Event& e);
  void require_can_read_room(const std::string& room_id, const std::string& user_id);

  // ---- push (push.cpp)
  json default_push_rules(const std::string& user_id);
  json push_rules(const std::string& user_id);
  void record_notifications(const Event& e);

  // ---- account data (users.cpp)
  void set_account_data(const std::string& user_id, const std::string& room_id, const std::string& type,
                        const json& content);
  std::optional<json> account_data(const std::string& user_id, const std::string& room_id,
                                   const std::string& type);

  // ---- keys (keys.cpp)
  void mark_device_list_changed(const std::string& user_id);

  // ---- ids and helpers (util.cpp)
  std::string random_id(size_t length);
  std::string new_event_id();
  std::string new_room_id();
  std::string new_media_id() { return random_id(24); }
  static int64_t now_ms();
  static std::string sha256_hex(const std::string& data);
  static std::string hash_password(const std::string& password);
  static bool verify_password(const std::string& password, const std::string& stored);

 private:
  int64_t pos_ = 0;
  int64_t pos_at_begin_ = 0;
};

// Each area registers its endpoints.
void register_discovery(Homeserver& hs, Router& r);
void register_auth(Homeserver& hs, Router& r);
void register_sync(Homeserver& hs, Router& r);
void register_rooms(Homeserver& hs, Router& r);
void register_room_reads(Homeserver& hs, Router& r);
void register_users(Homeserver& hs, Router& r);
void register_push(Homeserver& hs, Router& r);
void register_search(Homeserver& hs, Router& r);
void register_media(Homeserver& hs, Router& r);
void register_keys(Homeserver& hs, Router& r);
void register_directory(Homeserver& hs, Router& r);
void register_admin(Homeserver& hs, Router& r);

// Shared by the areas.
// The user-interactive authentication step: returns when the request's auth completes one of the
// flows, else throws the 401 answer (with the session and completed stages).
void require_uia(Homeserver& hs, Request& req, const json& flows, const std::string& kind,
                 const std::string& user_id);
// Event filter matching (types, not_types, senders, not_senders, rooms, not_rooms, contains_url).
bool filter_matches(const json& filter, const Event& e);
bool glob_match(const std::string& pattern, const std::string& text);
json parse_filter_param(Homeserver& hs, const std::string& user_id, const std::string& value);
int64_t parse_token(const std::string& token);  // M_INVALID_PARAM when malformed
std::string make_token(int64_t pos);
std::string user_localpart(const std::string& user_id);
std::string to_lower(std::string s);  // ASCII only
bool valid_user_id(const std::string& user_id);
json redact_content(const std::string& room_version, const std::string& type, const json& content);
int64_t power_level(const StateMap& state, const std::string& user_id);
int64_t required_level(const StateMap& state, const std::string& event_type, bool is_state);
int64_t action_level(const StateMap& state, const std::string& action);  // invite, kick, ban, redact
// The room's authorisation rules for a new event against the current state; throws M_FORBIDDEN.
void check_event_auth(Homeserver& hs, const std::string& room_version, const StateMap& state,
                      const std::string& sender, const std::string& type,
                      const std::optional<std::string>& state_key, const json& content);
extern const char* const kEventColumns;

}  // namespace ths
