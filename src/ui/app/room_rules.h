// How the views see a room, shared by the families' builders: scopes, display names, kinds and
// activity.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/app/root_state.h"

namespace tovren::ui {

// Where a room lives: Direct for a direct chat, else the first space listing it, else Home.
NavigationScope scope_for_room(const RootState& state, const RoomSummary& room);

// Which rooms the spaces list, looked up once per build rather than once per room.
class ScopeIndex {
 public:
  explicit ScopeIndex(const RootState& root);
  bool in_scope(const NavigationScope& scope, const RoomSummary& room) const;
  // effective_room_kind, looked up rather than searched for.
  RoomKind effective_kind(const RoomSummary& room) const;
  // Whether the space's cached hierarchy lists the room.
  bool in_hierarchy(const std::string& space_id, const std::string& room_id) const;
  // How often a space lists a room: among the children of the space's room (the one the list's
  // index names) and among its cached hierarchy's entries.
  std::uint64_t times_listed(const std::string& space_id, const std::string& room_id) const;

 private:
  struct Sets {
    std::unordered_set<std::string> any_space_child;
    std::unordered_map<std::string, std::unordered_set<std::string>> children_of;
    std::unordered_map<std::string, std::unordered_set<std::string>> hierarchy_of;
    std::unordered_map<std::string, RoomKind> hierarchy_kind;  // the first entry's, spaces in id order
    std::unordered_map<std::string, std::unordered_map<std::string, std::uint32_t>> times_listed;
  };
  static std::shared_ptr<const Sets> build(const RootState& root);
  // Shared with the other indexes of the same spaces and hierarchies: a refresh, where they stay,
  // compares them rather than building the sets again for every view.
  std::shared_ptr<const Sets> sets_;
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

// A count that stops at the largest value instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
// The decoded picture of an avatar address, when the root has loaded it.
AvatarHandle loaded_image(const RootState& root, const std::optional<std::string>& url);
// Whether a room has anything unread (marked, messages, notifications or highlights).
bool has_activity(const RoomSummary& room);
// A direct chat's name: its partner's display name when set, else the room's name.
std::string direct_partner_name(const RootState& root, const RoomSummary& room, std::string* partner_id);
// The person a direct chat is with, whose user id colours its generated avatar wherever the chat
// is drawn (its row, its header, its welcome): the chat's direct user, else its first member who
// is not the user; the room id without one.
std::string direct_partner_id(const RootState& root, const RoomSummary& room);

}  // namespace tovren::ui
