// F6 and Shift+F6: which large region of the window the focus jumps to next.
#pragma once

#include <optional>
#include <vector>

namespace tovren::ui {

enum class FocusRegion { WindowStart, Sidebar, Search, Composer };

struct RegionContext {
  int main_view = 0;  // MainView as a number: 1 a conversation, 4 invitations, 5 mentions
  bool composer_reachable = false;
  bool search_panel_open = false;
  bool search_wide_only = false;
  bool search_expanded = false;
  double window_width = 1320;
  // A hit's conversation is shown beside the panel, in a window of any width.
  bool search_result_beside = false;
};

// The composer takes part only in a text conversation that is shown, not in a voice channel and
// not while the user's call in that room hides its chat.
bool composer_reachable(bool conversation_shown, bool previewing_unjoined_room, bool room_selected, bool voice_channel,
                        bool in_call_in_room, bool call_chat_hidden);

// The region the focus moves to from `focused` (none: focus is elsewhere).
FocusRegion next_focus_region(const RegionContext& context, std::optional<FocusRegion> focused, bool backwards);

}  // namespace tovren::ui
