// Small filters and row builders that other views hand to their list traversals. Each is a pure
// function of its element and of what its caller lends it for one traversal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

// Full Unicode lower-casing, and whether `part` occurs in `text`: the matching rules share them.
std::string unicode_lower(const std::string& text);
bool contains_text(const std::string& text, const std::string& part);

// Mention candidates and the member tab: the name, else the user id, lower-cased (full Unicode)
// contains the query, which the caller has lower-cased. An empty query matches every member.
bool member_matches_query(const MemberSummary& member, const std::string& lowered_query);

// Start-chat suggestions: not the own user, the member matches the query as mentions do (the query
// as given), and each user id once (`seen` fills as members pass).
bool keep_contact_suggestion(const MemberSummary& member, const std::string& own_user_id, const std::string& query,
                             std::set<std::string>& seen);

struct PreviewImageCandidate {
  std::string key;
  std::string event_id;
  MediaSource source;
};
// The candidate when its image still needs loading, else nothing.
std::optional<PreviewImageCandidate> keep_preview_image_candidate(
    PreviewImageCandidate candidate, const std::function<bool(const std::string& key)>& needs_loading);

// One allow condition of a restricted join rule.
struct AllowRule {
  enum class Kind { RoomMembership, Other } kind = Kind::Other;
  std::string room_id;
};
std::optional<std::string> allow_rule_room_id(const AllowRule& rule);

// The "/content/session_id" string of an undecryptable event's raw JSON.
std::optional<std::string> encrypted_event_session_id(std::string_view raw_json);

// One room of a space-hierarchy page.
struct HierarchyRoom {
  std::string room_id;
  std::optional<std::string> name;
  std::optional<std::string> topic;
  std::optional<std::string> canonical_alias;
  std::optional<std::string> avatar_url;
  std::uint64_t joined_members = 0;
  std::string join_rule;  // as received ("invite", "knock_restricted", or a custom rule's own name)
  std::optional<std::string> room_type;
};
using HierarchyParents = std::map<std::string, std::pair<std::string, std::vector<std::string>>>;
// The space's own row and rooms already listed give nothing; the parent entry is taken out.
std::optional<SpaceRoomSummary> space_room_from_hierarchy_chunk(const HierarchyRoom& room, const std::string& space_id,
                                                                std::set<std::string>& listed, HierarchyParents& parents);

// Whether a member's presence still has to be read: not in the map (or the map's lock failed).
bool member_needs_presence(const std::string& user_id, const std::map<std::string, MemberPresence>* locked_map);

// One entry of a received message's link-preview bundle.
struct LinkPreviewBundleEntry {
  std::optional<std::string> matched_url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<MediaSource> image;
};
std::optional<LinkPreview> link_preview_from_bundle_entry(const LinkPreviewBundleEntry& entry);

// The search scope menu: an empty query matches; otherwise the lower-cased display name or id
// contains the query as given.
bool room_matches_scope_query(const RoomSummary& room, const std::string& display_name, const std::string& query);

// The jump view keeps messages after its anchor, and at or before it only those it already shows.
bool keep_page_message(std::size_t position, const ChatMessage& message, std::size_t anchor,
                       const std::set<std::string>& shown);

}  // namespace tovren::ui
