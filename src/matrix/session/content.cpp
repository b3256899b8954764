/*
 * Trims text, shortens user ids and builds small Matrix JSON values; ordered_json keeps keys in
 * the order they are assigned, so moving an assignment changes the key order of the output.
 */
#include "matrix/session/content.h"

#include <QString>

#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {

using nlohmann::json;
using nlohmann::ordered_json;

std::string trim_white_space(std::string_view text) {
  // The round trip through QString makes the trim Unicode aware; bytes that are not valid UTF-8
  // come back as replacement characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string user_id_localpart(std::string_view text) {
  if (text.starts_with('@')) {
    const auto colon = text.find(':', 1);
    // A colon at index 1 means an empty localpart, so "@:server" comes back whole, as does
    // "@alice" without a colon; "@alice:server" has its colon at 6 and gives the 5 characters
    // "alice".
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
  // Written even without a service URL, as an empty array.
  content["foci_preferred"] = std::move(foci);
  content["focus_active"] = std::move(active);
  content["expires"] = 90000;
  return content;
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
