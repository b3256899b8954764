// The region snapshots: one plain record per screen region, rebuilt from the root state and pushed
// into the region's view, which re-renders only when the record differs from the one it holds.
// Texts and lists compare by content; shared handles (images, caches, the session) by identity.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "records/records.h"
#include "ui/avatar/avatar_image.h"
#include "ui/call/call_controller.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

using avatar::AvatarHandle;

// Decoded message and link-preview images, and local files for image keys.
struct ImageCache {
  std::map<std::string, std::string> files;
};

// Decoded avatar pictures by avatar address (the root's loaded-image map).
using LoadedImages = std::map<std::string, AvatarHandle>;

// A camera or screen-share frame source of a call participant.
struct VideoSource {
  std::string key;
};

struct MemberRow {
  std::string user_id;
  std::string name;
  std::optional<std::string> avatar_url;
  std::int64_t power_level = 0;
  MemberMembership membership = MemberMembership::Joined;
  MemberPresence presence = MemberPresence::Unknown;
  AvatarHandle avatar;
  bool typing = false;

  bool operator==(const MemberRow&) const = default;
};

struct MemberListSnapshot {
  std::string room_id;
  std::vector<MemberRow> rows;
  std::shared_ptr<const ImageCache> image_cache;
  SessionHandle session;
  bool visible = false;

  bool operator==(const MemberListSnapshot&) const = default;
};

struct DirectRailItem {
  std::string room_id;
  std::string element_id;
  std::string name;
  std::string initial;
  std::string avatar_for;
  AvatarHandle avatar;
  std::uint64_t badge = 0;
  float y = 0;
  bool shown = false;
  bool selected = false;
  bool focused = false;

  bool operator==(const DirectRailItem&) const = default;
};

enum class SpaceCallState { None, OwnCall, CallActive };

struct SpaceRailItem {
  std::string room_id;
  std::string element_id;
  std::string name;
  AvatarHandle avatar;
  std::uint64_t highlights = 0;
  bool unread = false;
  float y = 0;
  bool current = false;
  bool focused = false;
  SpaceCallState call = SpaceCallState::None;

  bool operator==(const SpaceRailItem&) const = default;
};

struct ServerRailSnapshot {
  std::vector<DirectRailItem> direct_items;
  std::vector<SpaceRailItem> space_items;
  std::optional<std::string> voice_room_id;
  std::uint64_t total_highlights = 0;
  std::uint64_t direct_highlights = 0;
  bool direct_unread = false;
  bool home_unread = false;
  float height = 0;
  bool update_available = false;
  bool signed_out = false;
  bool home_active = false;
  bool direct_active = false;
  bool discover_active = false;
  bool home_focused = false;
  bool direct_focused = false;
  bool add_space_focused = false;
  bool discover_focused = false;

  bool operator==(const ServerRailSnapshot&) const = default;
};

struct UserWidgetSnapshot {
  std::string display_name = "Guest";
  std::string user_id;
  std::string voice_channel_name = "Voice";
  AvatarHandle avatar;
  bool speaking = false;
  bool in_call = false;
  bool connecting = false;
  bool muted = false;
  bool deafened = false;
  bool camera_on = false;
  bool screen_sharing = false;
  bool remote_video = false;
  std::optional<bool> call_flag;
  std::uint8_t presence = 0;
  bool profile_flag = false;

  bool operator==(const UserWidgetSnapshot&) const = default;
};

// One row of the channel sidebar: a room of the current scope.
struct ChannelRow {
  std::string room_id;
  std::string name;
  RoomKind kind = RoomKind::Text;
  std::string section;  // "Text channels", "Voice channels", "Direct messages", "Invitations", "Rooms"
  std::uint64_t unread = 0;
  std::uint64_t highlights = 0;
  bool unread_flag = false;
  bool selected = false;
  bool menu_open = false;
  std::vector<std::string> participant_names;
  AvatarHandle avatar;

  bool operator==(const ChannelRow&) const = default;
};

struct ChannelSidebarSnapshot {
  std::string title;
  std::vector<ChannelRow> rows;
  bool header_menu_open = false;
  bool signed_out = false;

  bool operator==(const ChannelSidebarSnapshot&) const = default;
};

struct TileAvatar {
  std::string initial;
  AvatarHandle image;
  std::string user_id;

  bool operator==(const TileAvatar&) const = default;
};

struct CallTile {
  std::string element_id;
  std::string name;
  std::variant<std::shared_ptr<const VideoSource>, TileAvatar> media;
  bool active = false;
  bool joined = false;
  bool muted = false;

  bool operator==(const CallTile&) const = default;
};

struct CallStageSnapshot {
  std::vector<CallTile> tiles;
  std::string status_text;
  bool in_call = false;

  bool operator==(const CallStageSnapshot&) const = default;
};

// One room as message rows see room references: id, addresses, name, kind, parent space.
struct RoomLink {
  std::string id;
  std::vector<std::string> addresses;  // the room's addresses, then its canonical alias
  std::string display_name;
  RoomKind kind = RoomKind::Text;
  std::optional<std::string> parent_space;

  bool operator==(const RoomLink&) const = default;
};

// A list shared with the message rows, compared entry by entry.
struct RoomLinks {
  std::shared_ptr<const std::vector<RoomLink>> list;

  bool operator==(const RoomLinks& other) const {
    if (list == other.list) return true;
    if (!list || !other.list) return false;
    return *list == *other.list;
  }
};

struct ReplyTarget {
  std::string event_id;
  std::string sender;
  std::string body;

  bool operator==(const ReplyTarget&) const = default;
};

// Where the open emoji picker inserts.
struct EmojiPickerTarget {
  enum class Kind { MessageReaction, ThreadRootReaction, Composer } kind = Kind::Composer;
  std::string event_id;  // the message a reaction is for

  bool operator==(const EmojiPickerTarget&) const = default;
};

struct InlineEdit {
  std::string text;
  std::string event_id;
  std::optional<std::string> transaction_id;
  bool saving = false;
  std::optional<std::string> error;
  float anchor_x = 0;
  float anchor_y = 0;

  bool operator==(const InlineEdit&) const = default;
};

struct TimelineSnapshot {
  std::string room_id;
  std::string room_title;
  bool is_voice_channel = false;
  bool is_direct = false;
  MessagePermissions permissions;
  bool can_change_state = false;
  std::vector<MemberSummary> members;
  std::vector<std::string> pinned_event_ids;
  std::optional<std::string> own_user_id;
  std::string homeserver;
  bool own_device_verified = false;
  bool checking_keys = false;
  std::string key_recovery_text;
  std::uint64_t undecryptable_count = 0;
  std::optional<ReplyTarget> reply_target;
  std::optional<EmojiPickerTarget> emoji_picker_target;
  std::optional<std::uint8_t> emoji_category;
  std::uint8_t skin_tone = 0;
  std::vector<std::string> quick_reactions;
  std::vector<std::string> recent_emojis;
  std::optional<InlineEdit> inline_edit;
  std::optional<std::string> inline_video;
  bool video_viewer_open = false;
  std::optional<std::string> thread_root;
  std::optional<std::string> load_error;
  std::optional<std::string> highlighted_event_id;
  bool loading = false;
  bool has_older = false;
  bool in_event_context = false;
  bool has_newer = false;
  bool loading_newer = false;
  std::map<std::string, std::pair<std::string, std::uint64_t>> sender_avatars;
  std::set<std::string> pending_ids;
  RoomLinks room_links;
  std::shared_ptr<const ImageCache> image_cache;
  std::shared_ptr<const LoadedImages> avatar_cache;
  std::string aux_text;

  bool operator==(const TimelineSnapshot&) const = default;
};

}  // namespace tovren::ui
