// The builders of the region snapshots: each reads the root state (and the call snapshot) and
// copies only what its region shows.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/root/root_state.h"

namespace tovren::ui {

// Which rooms the spaces list, looked up once per build rather than once per room.
class ScopeIndex {
 public:
  explicit ScopeIndex(const RootState& root);
  bool in_scope(const NavigationScope& scope, const RoomSummary& room) const;

 private:
  std::unordered_set<std::string> any_space_child_;
  std::unordered_map<std::string, std::unordered_set<std::string>> children_of_;
};

// Whether a room belongs to a navigation scope.
bool room_in_scope(const RootState& root, const NavigationScope& scope, const RoomSummary& room);

struct ScopeActivity {
  bool unread = false;
  std::uint64_t highlights = 0;
};
ScopeActivity scope_activity(const RootState& root, const NavigationScope& scope);
ScopeActivity scope_activity(const RootState& root, const ScopeIndex& index, const NavigationScope& scope);

// A room's name as views show it: the name its space hierarchy records (when not blank and not
// the id) for rooms that are not direct chats, else its own name.
std::string room_display_name(const RootState& root, const RoomSummary& room);

// The room's kind, with the kind its space hierarchy records for rooms that are not direct chats.
RoomKind effective_room_kind(const RootState& root, const RoomSummary& room);

std::vector<MemberRow> member_rows_from_summaries(const RootState& root, const std::string& room_id,
                                                  const std::vector<MemberSummary>& members);
MemberListSnapshot build_member_list_snapshot(const RootState& root);
ServerRailSnapshot build_server_rail_snapshot(const RootState& root, const CallSnapshot& call);
UserWidgetSnapshot build_user_widget_snapshot(const RootState& root, const CallSnapshot& call);
ChannelSidebarSnapshot build_channel_sidebar_snapshot(const RootState& root);
CallStageSnapshot build_call_stage_snapshot(const RootState& root, RoomSummary room, const CallSnapshot& call);
TimelineSnapshot build_timeline_snapshot(const RootState& root, const std::vector<ChatMessage>& main_messages);

// At most three recent emojis, the most used first (equal counts keep the recent order).
std::vector<std::string> quick_reactions(const std::vector<std::string>& recent,
                                         const std::map<std::string, std::uint64_t>& use_counts);
// Moves the emoji to the front of the recent list (at most 32) and counts its use.
void record_emoji_use(LiveSettings& settings, const std::string& emoji);

}  // namespace tovren::ui
