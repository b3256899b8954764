// Root states for the handler tests: a session the code under test only checks for presence (it
// is never called, so no real session is made).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "matrix/rooms/cached_start_read.h"
#include "ui/navigation/navigation_root.h"
#include "ui/app/root_state.h"
#include "ui/session_port/navigation_store.h"

namespace tovren::ui {

inline SessionHandle placeholder_session() {
  return std::shared_ptr<matrix::SessionHandle>(reinterpret_cast<matrix::SessionHandle*>(8), [](auto*) {});
}

// A root state that holds a session, with the navigation store of that session adopted.
struct SignedInRoot {
  int marker = 0;
  RootState state;
  SignedInRoot() {
    state.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
    adopt_navigation_session(state);
  }
};

// The navigation file as the start-up read takes it (its bytes beside the cached room list, then
// parsed); nothing when it is missing, unreadable or invalid.
inline std::optional<NavigationState> read_navigation_file(const std::filesystem::path& path) {
  const matrix::CachedRoomLists read = matrix::read_cached_room_lists({}, path);
  if (!read.extra_bytes) return std::nullopt;
  Result<NavigationState> state = parse_navigation_state(*read.extra_bytes);
  if (!state) return std::nullopt;
  return std::move(*state);
}

// A text message of `sender` ("m.room.message").
inline ChatMessage text_message(std::string event_id, std::string sender, std::string body = "hello") {
  ChatMessage m;
  m.event_id = std::move(event_id);
  m.sender = std::move(sender);
  m.body = std::move(body);
  m.event_type = "m.room.message";
  return m;
}

// A signed-in root with room "!a:x" open in the conversation view (and "!b:x" in the list),
// showing `messages`.
struct OpenRoomRoot : SignedInRoot {
  explicit OpenRoomRoot(std::vector<ChatMessage> messages) {
    RoomSummary room;
    room.id = "!a:x";
    room.membership = "join";
    RoomSummary other = room;
    other.id = "!b:x";
    state.replace_room_list({room, other});
    state.selected_room_id = room.id;
    state.main_view = MainView::Conversation;
    state.timeline.replace_messages(std::move(messages));
  }
};

// A signed-in root whose selected room (named "Lobby") holds `messages`, as `own_user_id` sees it.
struct SelectedRoomRoot : SignedInRoot {
  SelectedRoomRoot(const std::string& room_id, const std::string& own_user_id, std::vector<ChatMessage> messages,
                   MessagePermissions permissions = {true, true, true, true}) {
    RoomSummary room;
    room.id = room_id;
    room.name = "Lobby";
    room.message_permissions = permissions;
    state.replace_room_list({room});
    state.selected_room_id = room_id;
    state.own_user_id = own_user_id;
    state.timeline.replace_messages(std::move(messages));
  }
};

}  // namespace tovren::ui
