// The timeline's snapshot from the root state, the thread pane's variant of it, and the emoji
// rules the composer shares.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/app/root_state.h"
#include "ui/emoji/emoji_picker_snapshot.h"
#include "ui/timeline/timeline_snapshot.h"

namespace tovren::ui {

TimelineSnapshot build_timeline_snapshot(const RootState& root);
// With the room links given rather than built from the room list (null: built).
TimelineSnapshot build_timeline_snapshot(const RootState& root, std::shared_ptr<const std::vector<RoomLink>> room_links);

// The room links of `root`: `shown` (a list built earlier) while building them again would give
// the same list, else a list built anew.
std::shared_ptr<const std::vector<RoomLink>> current_room_links(const RootState& root,
                                                                std::shared_ptr<const std::vector<RoomLink>> shown);

// The thread pane's timeline snapshot: the main one with the thread fields of the pane, listing
// `shown` (the pane's messages, with the thread's waiting rows where there are).
TimelineSnapshot thread_timeline_snapshot(TimelineSnapshot base, const ThreadPaneState& pane, std::vector<ChatMessage> shown);
// The same as thread_timeline_snapshot(build_timeline_snapshot(root, room_links), pane, the pane's
// messages with the thread's rows), without making the room's list that those replace.
TimelineSnapshot build_thread_timeline_snapshot(const RootState& root, std::shared_ptr<const std::vector<RoomLink>> room_links);

// The emoji picker's part of a list's snapshot.
EmojiPickerSnapshot build_emoji_picker_snapshot(const TimelineSnapshot& timeline);

}  // namespace tovren::ui
