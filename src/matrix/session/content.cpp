#include "matrix/session/content.h"

#include <QString>

#include "matrix/auth/validation.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/markdown/markdown.h"
#include "matrix/send/mentions.h"
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {

using nlohmann::json;
using nlohmann::ordered_json;

std::string trim_white_space(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string user_id_localpart(std::string_view text) {
  if (text.starts_with('@')) {
    const auto colon = text.find(':', 1);
    if (colon != std::string_view::npos && colon > 1) return std::string(text.substr(1, colon - 1));
  }
  return std::string(text);
}

ordered_json own_call_membership_content(const std::string& device_id, bool joined, const std::string& room_id,
                                         const std::optional<std::string>& livekit_service_url) {
  ordered_json content = ordered_json::object();
  if (!joined) return content;
  ordered_json foci = ordered_json::array();
  if (livekit_service_url) {
    ordered_json focus = ordered_json::object();
    focus["type"] = "livekit";
    focus["livekit_alias"] = room_id;
    focus["livekit_service_url"] = *livekit_service_url;
    foci.push_back(std::move(focus));
  }
  ordered_json active = ordered_json::object();
  active["type"] = "livekit";
  active["focus_selection"] = "oldest_membership";
  content["application"] = "m.call";
  content["call_id"] = "";
  content["scope"] = "m.room";
  content["device_id"] = device_id;
  content["foci_preferred"] = std::move(foci);
  content["focus_active"] = std::move(active);
  content["expires"] = 90000;
  return content;
}

Result<json> thread_reply_content(std::string_view text, const std::string& thread_root_id,
                                  const std::string& fallback_event_id, const std::optional<std::string>& in_thread_reply) {
  if (auto root = mx::parse_event_id(thread_root_id); !root) return std::unexpected(to_error(root.error()));
  const std::string& target = in_thread_reply ? *in_thread_reply : fallback_event_id;
  if (auto t = mx::parse_event_id(target); !t) return std::unexpected(to_error(t.error()));
  json content = markdown_body(text);
  content["m.mentions"] = mentions_json(compose_message_content(text));
  json relation = json::object();
  relation["rel_type"] = "m.thread";
  relation["event_id"] = thread_root_id;
  relation["is_falling_back"] = !in_thread_reply.has_value();
  relation["m.in_reply_to"] = json{{"event_id", target}};
  content["m.relates_to"] = std::move(relation);
  return content;
}

ordered_json PublicRoomsSearchRequest::body() const {
  ordered_json out = ordered_json::object();
  out["limit"] = limit;
  if (since) out["since"] = *since;
  ordered_json filter = ordered_json::object();
  if (generic_search_term) filter["generic_search_term"] = *generic_search_term;
  ordered_json types = ordered_json::array();
  for (const auto& t : room_types) types.push_back(t ? ordered_json(*t) : ordered_json(nullptr));
  filter["room_types"] = std::move(types);
  out["filter"] = std::move(filter);
  return out;
}

Result<PublicRoomsSearchRequest> public_rooms_search_request(const std::string& server_name, std::string_view search_text,
                                                             std::uint8_t room_type_choice, std::uint32_t page_size,
                                                             const std::optional<std::string>& since) {
  if (!is_server_name(server_name)) return fail("invalid server name: " + server_name);
  PublicRoomsSearchRequest request;
  request.server = server_name;
  request.limit = page_size;
  request.since = since;
  if (std::string term = trim_white_space(search_text); !term.empty()) request.generic_search_term = std::move(term);
  if (room_type_choice == 1) {
    request.room_types = {std::string("m.space")};
  } else if (room_type_choice != 0) {
    request.room_types = {std::nullopt};
  }
  return request;
}

std::vector<std::string> space_link_room_ids(const std::vector<std::string>& raw_events) {
  std::vector<std::string> out;
  for (const auto& raw : raw_events) {
    json event = json::parse(raw, nullptr, false);
    if (event.is_discarded() || !event.is_object()) continue;
    auto state_key = mx::json_string_view(event, "state_key");
    const json* content = mx::json_object(event, "content");
    if (!state_key || !content || content->empty()) continue;
    out.emplace_back(*state_key);
  }
  return out;
}

ordered_json join_rule_allow_entries(const std::vector<std::string>& room_ids) {
  ordered_json out = ordered_json::array();
  for (const auto& id : room_ids) {
    ordered_json entry = ordered_json::object();
    entry["type"] = "m.room_membership";
    entry["room_id"] = id;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tovren::matrix
