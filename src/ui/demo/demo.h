// The built-in demo workspace: its members, rooms, conversations and pictures. Seeding puts it into
// the root state as a session would put an account's rooms there; the views draw it from the same
// snapshots and never learn that it is the sample.
#pragma once

#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "call/call_controller.h"
#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/media_cache/avatar_image.h"

namespace tovren::ui::demo {

// The reserved server name of every demo id; it never resolves.
inline constexpr const char* demo_server = "demo.tovren.invalid";

std::string demo_member_name(std::size_t index);
std::string demo_member_user_id(std::size_t index);
std::string demo_avatar_key(std::size_t index);
std::vector<MemberSummary> demo_members();

// A plain text message from `sender`.
ChatMessage new_text_message(std::string sender, std::string body);
// Sample message number `sequence` (its minute after the demo day's noon) by member `member`.
ChatMessage make_demo_message(std::uint64_t sequence, std::size_t member, std::string body);

// The fixed conversation of the room at room-list position `position`.
std::vector<ChatMessage> demo_room_messages(std::size_t position);
// The replies of the sample thread whose root is `root_id`, in the room at room-list position
// `position`; only the lobby's hosting question has any.
std::vector<ChatMessage> demo_thread_replies(const std::string& root_id, std::size_t position);

// A room with the demo defaults.
RoomSummary build_demo_room(const std::string& id, RoomKind kind, std::vector<std::string> children);

struct DemoWorkspace {
  std::vector<RoomSummary> rooms;
  MemberSummary own_user;
  std::map<std::string, avatar::AvatarHandle> images;  // the loaded-image entries
  std::map<std::string, std::string> image_files;      // image key -> local file
  std::map<std::string, std::vector<ChatMessage>> conversations;  // by room id
  std::shared_ptr<QTemporaryDir> media_dir;             // removed when the last holder lets go
  std::string current_space;
  std::size_t selected_room = 1;
};

// Starts building the workspace on a thread of its own, so that drawing and writing its pictures
// (some 50 ms) overlaps the loading of the window's QML; the next seed takes it.
void start_building_demo_workspace();

// The demo's call as every view shows it: connected in the lounge with grouper, whatever the
// controller (which stays idle in the demo) holds, unless it holds a call in another room.
void present_demo_call(CallSnapshot& call);

// Fills the root state with the workspace: the own user, the rooms, their conversations and threads, the
// images, the pictures' folder (replacing and removing an earlier one); then opens "general" of
// "The Reef" with the member panel. Run once by the root's start-up in demo mode. Takes the
// workspace start_building_demo_workspace began (waiting for it), or builds one.
void seed_demo_workspace(RootUpdate& update);

}  // namespace tovren::ui::demo
