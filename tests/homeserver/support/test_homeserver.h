// Starts the test homeserver on a free loopback port with a fresh data directory, drives it through
// its ordinary client API with plain blocking HTTP, and stops it when destroyed.
//
//   tovren::testing::TestHomeserver hs;
//   auto alice = hs.register_user("alice", "secret");
//   auto room = hs.create_room(alice, {{"name", "Lobby"}});
//   hs.send_message(alice, room, "hello");
//   hs.set_fault({{"fail_count", 2}, {"fail_status", 429}});
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovren::testing {

struct TestUser {
  std::string user_id;
  std::string access_token;
  std::string device_id;
};

struct HttpResult {
  int status = 0;  // 0: no answer (connection failed or dropped)
  nlohmann::json body;
  std::string raw;
};

class TestHomeserver {
 public:
  explicit TestHomeserver(std::string server_name = "localhost");
  ~TestHomeserver();
  TestHomeserver(const TestHomeserver&) = delete;
  TestHomeserver& operator=(const TestHomeserver&) = delete;

  const std::string& base_url() const { return base_url_; }  // "http://127.0.0.1:PORT"
  const std::string& server_name() const { return server_name_; }
  int port() const { return port_; }
  const std::string& data_dir() const { return data_dir_; }

  // One request; path includes any query. A null body sends no body.
  HttpResult request(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
                     const std::string& access_token = {}) const;
  // Percent-encodes one path segment (room ids, aliases, user ids, event ids).
  static std::string encode(const std::string& segment);

  // The calls below throw std::runtime_error when the server does not answer 200.
  TestUser register_user(const std::string& localpart, const std::string& password);
  TestUser login(const std::string& localpart, const std::string& password, const std::string& device_id = {});
  std::string create_room(const TestUser& user, const nlohmann::json& body = nlohmann::json::object());
  void join_room(const TestUser& user, const std::string& room_id_or_alias);
  void invite(const TestUser& user, const std::string& room_id, const std::string& target_user_id);
  std::string send_message(const TestUser& user, const std::string& room_id, const std::string& text);
  std::string send_event(const TestUser& user, const std::string& room_id, const std::string& type,
                         const nlohmann::json& content);
  std::string set_state(const TestUser& user, const std::string& room_id, const std::string& type,
                        const std::string& state_key, const nlohmann::json& content);
  nlohmann::json sync(const TestUser& user, const std::string& since = {}, int timeout_ms = 0);

  // Fault switches: {"delay_ms": N} delays every answer, {"fail_count": N, "fail_status": S,
  // "fail_errcode": "M_..."} fails the next N requests (429 answers M_LIMIT_EXCEEDED with
  // "retry_after_ms"), {"drop_count": N} drops the next N connections without an answer,
  // {"hang_sync": true} holds every /sync until cleared; {"fail_path": "/sync"} narrows the failures
  // and drops to requests whose path ends with it (a failing sync while other requests answer);
  // {"fail_room": "!id:server"} narrows them further to requests about that room;
  // {"pass_count": N} lets the first N requests they would hit through (the second upload fails);
  // {"slow_path": "/members", "slow_ms": N} delays only the requests whose path ends with it;
  // {"log_requests": true} starts a fresh log of the requests (request_log).
  void set_fault(const nlohmann::json& faults);
  void clear_faults();
  // How many /sync requests the homeserver has answered so far (of every user).
  int syncs_answered();
  // How many password logins the homeserver has received so far (of every user, accepted or not).
  int password_logins();
  // Settings: "login_flows", "registration_flows", "registration_tokens", "terms_policies",
  // "registration_enabled", "access_token_lifetime_ms", "max_upload_size", "well_known" (the
  // discovery document answered instead of the server's own; false: none, 404), "sync_timeline_limit"
  // (at most this many timeline events per room in a sync; more make the timeline limited),
  // "sync_timeline_default_limit" (a room's events in one sync when the filter names no limit; 10).
  void set_config(const nlohmann::json& config);
  // Makes `count` users "<localpart_prefix><n>" (named "<displayname_prefix><n>") and joins each to
  // the room, which they must be allowed to join (a public room); their user ids, in order.
  std::vector<std::string> bulk_join(const std::string& room_id, int count, const std::string& localpart_prefix,
                                     const std::string& displayname_prefix = {});
  // Ends every access token of the user as expired (the next request answers soft_logout); with
  // `refresh_tokens` also forgets the user's refresh tokens, so that a refresh is refused (the
  // devices stay).
  void expire_tokens(const std::string& user_id, bool refresh_tokens = false);
  // Every typing notice the homeserver took so far, in order: {room_id, user_id, typing, timeout
  // (when the notice named one)}.
  nlohmann::json typing_notices();
  // Every read receipt request the homeserver took so far, in order: {room_id, user_id,
  // receipt_type, event_id, thread_id (empty when the request named none)}.
  nlohmann::json receipt_requests();
  // Every event send the homeserver took so far, in order: {room_id, type, txn_id, arrived_ns}, the
  // moment its request was read on std::chrono::steady_clock (shared by the machine's processes).
  nlohmann::json send_arrivals();
  // The requests answered since {"log_requests": true}, in the order they ended: {method, path
  // (without the query), started_ns, ended_ns} on std::chrono::steady_clock.
  nlohmann::json request_log();

 private:
  nlohmann::json ok(const HttpResult& r, const std::string& what) const;

  std::string server_name_;
  std::string data_dir_;
  std::string base_url_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace tovren::testing
