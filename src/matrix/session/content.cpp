#include "matrix/session/content.h"

namespace tovren::matrix {

using nlohmann::json;

std::string user_id_localpart(std::string_view text) {
  if (text.starts_with('@')) {
    const auto colon = text.find(':', 1);
    if (colon != std::string_view::npos && colon > 1) return std::string(text.substr(1, colon - 1));
  }
  return std::string(text);
}

std::optional<std::string> attachment_file_name(const json& content) {
  for (const char* key : {"filename", "body"}) {
    if (content.is_object() && content.contains(key) && content[key].is_string()) return content[key].get<std::string>();
  }
  return std::nullopt;
}

json own_call_membership_content(const std::string& device_id, bool joined, const std::string& room_id,
                                 const std::optional<std::string>& livekit_service_url) {
  json content = json::object();
  if (!joined) return content;
  json foci = json::array();
  if (livekit_service_url) {
    json focus = json::object();
    focus["type"] = "livekit";
    focus["livekit_alias"] = room_id;
    focus["livekit_service_url"] = *livekit_service_url;
    foci.push_back(std::move(focus));
  }
  json active = json::object();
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

std::vector<std::string> space_link_room_ids(const std::vector<std::string>& raw_events) {
  std::vector<std::string> out;
  for (const auto& raw : raw_events) {
    json event = json::parse(raw, nullptr, false);
    if (event.is_discarded() || !event.is_object()) continue;
    if (!event.contains("state_key") || !event["state_key"].is_string()) continue;
    if (!event.contains("content") || !event["content"].is_object() || event["content"].empty()) continue;
    out.push_back(event["state_key"].get<std::string>());
  }
  return out;
}

json join_rule_allow_entries(const std::vector<std::string>& room_ids) {
  json out = json::array();
  for (const auto& id : room_ids) {
    json entry = json::object();
    entry["type"] = "m.room_membership";
    entry["room_id"] = id;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tovren::matrix
