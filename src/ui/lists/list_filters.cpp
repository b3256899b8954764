#include "ui/lists/list_filters.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace tovren::ui {

std::string unicode_lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }
bool contains_text(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool member_matches_query(const MemberSummary& member, const std::string& lowered_query) {
  if (lowered_query.empty()) return true;
  return contains_text(unicode_lower(member.name), lowered_query) || contains_text(unicode_lower(member.user_id), lowered_query);
}

bool keep_contact_suggestion(const MemberSummary& member, const std::string& own_user_id, const std::string& query,
                             std::set<std::string>& seen) {
  if (member.user_id == own_user_id) return false;
  if (!member_matches_query(member, query)) return false;
  return seen.insert(member.user_id).second;
}

std::optional<PreviewImageCandidate> keep_preview_image_candidate(
    PreviewImageCandidate candidate, const std::function<bool(const std::string& key)>& needs_loading) {
  if (!needs_loading(candidate.key)) return std::nullopt;
  return candidate;
}

std::optional<std::string> allow_rule_room_id(const AllowRule& rule) {
  if (rule.kind != AllowRule::Kind::RoomMembership) return std::nullopt;
  return rule.room_id;
}

std::optional<std::string> encrypted_event_session_id(std::string_view raw_json) {
  auto event = nlohmann::json::parse(raw_json, nullptr, false);
  if (event.is_discarded()) return std::nullopt;
  const auto pointer = nlohmann::json::json_pointer("/content/session_id");
  if (!event.contains(pointer)) return std::nullopt;
  const auto& value = event.at(pointer);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<SpaceRoomSummary> space_room_from_hierarchy_chunk(const HierarchyRoom& room, const std::string& space_id,
                                                                std::set<std::string>& listed, HierarchyParents& parents) {
  if (room.room_id == space_id) return std::nullopt;
  if (!listed.insert(room.room_id).second) return std::nullopt;
  SpaceRoomSummary summary;
  summary.room_id = room.room_id;
  summary.kind = !room.room_type                                     ? RoomKind::Text
                 : *room.room_type == "org.matrix.msc3417.call"      ? RoomKind::Voice
                 : *room.room_type == "m.space"                      ? RoomKind::Space
                                                                     : RoomKind::Text;
  if (auto parent = parents.find(room.room_id); parent != parents.end()) {
    summary.parent_id = parent->second.first;
    summary.via = parent->second.second;
    parents.erase(parent);
  }
  summary.name = room.name ? *room.name : room.canonical_alias ? *room.canonical_alias : room.room_id;
  summary.topic = room.topic.value_or(std::string());
  summary.avatar_url = room.avatar_url;
  summary.join_rule = room.join_rule;
  summary.joined_members = room.joined_members;
  return summary;
}

bool member_needs_presence(const std::string& user_id, const std::map<std::string, MemberPresence>* locked_map) {
  if (!locked_map) return true;
  return locked_map->find(user_id) == locked_map->end();
}

std::optional<LinkPreview> link_preview_from_bundle_entry(const LinkPreviewBundleEntry& entry) {
  if (!entry.matched_url) return std::nullopt;
  return LinkPreview{*entry.matched_url, entry.title, entry.description, entry.image};
}

bool room_matches_scope_query(const RoomSummary& room, const std::string& display_name, const std::string& query) {
  if (query.empty()) return true;
  return contains_text(unicode_lower(display_name), query) || contains_text(unicode_lower(room.id), query);
}

bool keep_page_message(std::size_t position, const ChatMessage& message, std::size_t anchor,
                       const std::set<std::string>& shown) {
  if (position > anchor) return true;
  if (shown.empty()) return false;
  return shown.count(message.event_id) > 0;
}

}  // namespace tovren::ui
