// Rooms, membership, state, messages, relations, receipts, typing, account data, profile,
// media, directory and the space hierarchy: request builders. Path segments from the network are
// percent-encoded by http::path.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "matrix/http/transport.h"

namespace mx::api {

using nlohmann::json;

inline http::Request make(QByteArray method, std::string path, std::optional<json> body = std::nullopt) {
  http::Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.json = std::move(body);
  return r;
}
inline std::string client_path(std::initializer_list<std::string_view> rest) {
  return "/_matrix/client/v3" + http::path(rest);
}

// Rooms and membership.
inline http::Request create_room_request(const json& body) { return make("POST", client_path({"createRoom"}), body); }
inline http::Request join_request(const std::string& room_id_or_alias) { return make("POST", client_path({"join", room_id_or_alias}), json::object()); }
inline http::Request leave_request(const std::string& room_id) { return make("POST", client_path({"rooms", room_id, "leave"}), json::object()); }
inline http::Request forget_request(const std::string& room_id) { return make("POST", client_path({"rooms", room_id, "forget"}), json::object()); }
inline http::Request membership_request(const std::string& room_id, const char* action, const std::string& user_id, const std::string& reason) {
  json body{{"user_id", user_id}};
  if (!reason.empty()) body["reason"] = reason;
  return make("POST", client_path({"rooms", room_id, action}), body);  // invite, kick, ban, unban
}
// `at`: a sync token; the members as of that point of the room's history.
inline http::Request members_request(const std::string& room_id, const std::optional<std::string>& at = std::nullopt) {
  auto r = make("GET", client_path({"rooms", room_id, "members"}));
  if (at) r.query.emplace_back("at", *at);
  return r;
}
inline http::Request joined_rooms_request() { return make("GET", client_path({"joined_rooms"})); }

// State.
inline http::Request get_state_request(const std::string& room_id, const std::string& type, const std::string& key) {
  return make("GET", client_path({"rooms", room_id, "state", type, key}));
}
inline http::Request put_state_request(const std::string& room_id, const std::string& type, const std::string& key, const json& content) {
  return make("PUT", client_path({"rooms", room_id, "state", type, key}), content);
}
inline http::Request all_state_request(const std::string& room_id) { return make("GET", client_path({"rooms", room_id, "state"})); }

// Messages.
inline http::Request send_request(const std::string& room_id, const std::string& type, const std::string& txn, const json& content) {
  return make("PUT", client_path({"rooms", room_id, "send", type, txn}), content);
}
inline http::Request redact_request(const std::string& room_id, const std::string& event_id, const std::string& txn, const std::string& reason) {
  json body = json::object();
  if (!reason.empty()) body["reason"] = reason;
  return make("PUT", client_path({"rooms", room_id, "redact", event_id, txn}), body);
}
inline http::Request messages_request(const std::string& room_id, const std::optional<std::string>& from, const char* dir, int limit) {
  auto r = make("GET", client_path({"rooms", room_id, "messages"}));
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("dir", dir);
  r.query.emplace_back("limit", std::to_string(limit));
  r.query.emplace_back("filter", json{{"lazy_load_members", true}}.dump());
  return r;
}
inline http::Request event_request(const std::string& room_id, const std::string& event_id) {
  return make("GET", client_path({"rooms", room_id, "event", event_id}));
}
inline http::Request context_request(const std::string& room_id, const std::string& event_id, int limit) {
  auto r = make("GET", client_path({"rooms", room_id, "context", event_id}));
  r.query.emplace_back("limit", std::to_string(limit));
  return r;
}

// Relations (v1 endpoint).
inline http::Request relations_request(const std::string& room_id, const std::string& event_id, const std::string& rel_type,
                                       const std::optional<std::string>& from, int limit) {
  std::string p = "/_matrix/client/v1" + http::path({"rooms", room_id, "relations", event_id});
  if (!rel_type.empty()) p += http::path({rel_type});
  auto r = make("GET", p);
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("limit", std::to_string(limit));
  return r;
}

// Receipts, read markers, typing.
inline http::Request receipt_request(const std::string& room_id, const std::string& type, const std::string& event_id, const std::string& thread_id) {
  json body = json::object();
  if (!thread_id.empty()) body["thread_id"] = thread_id;
  return make("POST", client_path({"rooms", room_id, "receipt", type, event_id}), body);
}
inline http::Request read_markers_request(const std::string& room_id, const std::string& fully_read, const std::string& read) {
  json body = json::object();
  if (!fully_read.empty()) body["m.fully_read"] = fully_read;
  if (!read.empty()) body["m.read"] = read;
  return make("POST", client_path({"rooms", room_id, "read_markers"}), body);
}
inline http::Request typing_request(const std::string& room_id, const std::string& user_id, bool typing, int timeout_ms) {
  json body{{"typing", typing}};
  if (typing) body["timeout"] = timeout_ms;
  return make("PUT", client_path({"rooms", room_id, "typing", user_id}), body);
}

// Account data.
inline http::Request put_account_data_request(const std::string& user_id, const std::string& type, const json& content) {
  return make("PUT", client_path({"user", user_id, "account_data", type}), content);
}
inline http::Request get_account_data_request(const std::string& user_id, const std::string& type) {
  return make("GET", client_path({"user", user_id, "account_data", type}));
}
inline http::Request put_room_account_data_request(const std::string& user_id, const std::string& room_id, const std::string& type, const json& content) {
  return make("PUT", client_path({"user", user_id, "rooms", room_id, "account_data", type}), content);
}

// Push rules.
inline http::Request push_rules_request() { return make("GET", "/_matrix/client/v3/pushrules/"); }
inline http::Request put_push_rule_request(const std::string& kind, const std::string& rule_id, const json& body) {
  return make("PUT", client_path({"pushrules", "global", kind, rule_id}), body);
}
inline http::Request delete_push_rule_request(const std::string& kind, const std::string& rule_id) {
  return make("DELETE", client_path({"pushrules", "global", kind, rule_id}));
}

// Profile.
inline http::Request profile_request(const std::string& user_id) { return make("GET", client_path({"profile", user_id})); }
inline http::Request set_profile_field_request(const std::string& user_id, const char* field, const json& value) {
  return make("PUT", client_path({"profile", user_id, field}), json{{field, value}});
}

// Devices and keys (the key requests themselves are built by the crypto layer).
inline http::Request devices_request() { return make("GET", client_path({"devices"})); }

// Directory, aliases, search, space hierarchy.
inline http::Request public_rooms_request(const std::string& server, int limit, const std::optional<std::string>& since, const std::string& search_term) {
  json body{{"limit", limit}};
  if (since) body["since"] = *since;
  if (!search_term.empty()) body["filter"] = json{{"generic_search_term", search_term}};
  auto r = make("POST", client_path({"publicRooms"}), body);
  if (!server.empty()) r.query.emplace_back("server", server);
  return r;
}
inline http::Request set_directory_visibility_request(const std::string& room_id, bool public_) {
  return make("PUT", client_path({"directory", "list", "room", room_id}), json{{"visibility", public_ ? "public" : "private"}});
}
inline http::Request get_directory_visibility_request(const std::string& room_id) {
  auto r = make("GET", client_path({"directory", "list", "room", room_id}));
  return r;
}
inline http::Request resolve_alias_request(const std::string& alias) { return make("GET", client_path({"directory", "room", alias})); }
inline http::Request user_directory_request(const std::string& term, int limit) {
  return make("POST", client_path({"user_directory", "search"}), json{{"search_term", term}, {"limit", limit}});
}
inline http::Request search_request(const json& body, const std::optional<std::string>& next_batch) {
  auto r = make("POST", client_path({"search"}), body);
  if (next_batch) r.query.emplace_back("next_batch", *next_batch);
  return r;
}
inline http::Request hierarchy_request(const std::string& room_id, const std::optional<std::string>& from, int limit) {
  auto r = make("GET", "/_matrix/client/v1" + http::path({"rooms", room_id, "hierarchy"}));
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("limit", std::to_string(limit));
  return r;
}

// Media.
inline http::Request upload_request(QByteArray bytes, const std::string& content_type, const std::string& filename) {
  http::Request r;
  r.method = "POST";
  r.path = "/_matrix/media/v3/upload";
  r.raw_body = std::move(bytes);
  r.content_type = content_type.empty() ? "application/octet-stream" : content_type;
  if (!filename.empty()) r.query.emplace_back("filename", filename);
  r.timeout = std::chrono::seconds(300);
  return r;
}
inline http::Request download_request(const std::string& server, const std::string& media_id, bool authenticated_endpoint) {
  http::Request r;
  r.path = authenticated_endpoint ? "/_matrix/client/v1/media/download" + http::path({server, media_id})
                                  : "/_matrix/media/v3/download" + http::path({server, media_id});
  r.authenticated = authenticated_endpoint;
  r.timeout = std::chrono::seconds(300);
  r.max_body_bytes = 256LL * 1024 * 1024;
  return r;
}

}  // namespace mx::api
