// What the timeline draws: the room, its messages, permissions, replies, emoji and caches.
#pragma once

#include "ui/regions/control_availability.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"
#include "ui/timeline/page_changes.h"
#include "ui/rich_text/room_links.h"
#include "ui/timeline/room_intro.h"
#include "ui/app/state/timeline_state.h"
#include "ui/regions/snapshots.h"
#include "ui/app/state/video_player_state.h"  // the open video
#include "ui/media_cache/link_preview_cache.h"

namespace tovren::ui {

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
  // The loaded messages, oldest first; shared with the root state and compared by identity.
  std::shared_ptr<const std::vector<ChatMessage>> messages;
  // How the messages were made from the list before them, when the refresh that brought them knew.
  std::shared_ptr<const timeline::MessageListChanges> message_changes;
  std::string room_id;
  // The other rooms whose conversations the window keeps (left, or held whole), in id order: the
  // converted rows of a room not among them, nor open, go with its messages.
  std::vector<std::string> kept_rooms;
  std::string room_title;
  // "Encryption settings" under the notice about messages this device cannot read, until the
  // settings window is drawn.
  ControlAvailability encryption_settings;
  bool is_voice_channel = false;
  bool is_direct = false;
  RoomIntro intro;  // drawn above the first message once the start of the history is loaded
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
  std::optional<std::string> timeline_notice;  // the main conversation's notice about its history
  bool gap_unfilled = false;                    // the main conversation's history has a gap still loading
  std::optional<EmojiPickerTarget> emoji_picker_target;
  std::optional<std::uint8_t> emoji_category;
  std::uint8_t skin_tone = 0;
  std::vector<std::string> quick_reactions;
  std::vector<std::string> recent_emojis;
  std::optional<InlineEdit> inline_edit;
  std::optional<std::string> inline_video;
  std::shared_ptr<video_player::VideoPlayer> inline_video_player;
  bool video_viewer_open = false;
  std::optional<std::string> thread_root;
  std::optional<std::string> load_error;
  std::optional<std::string> highlighted_event_id;
  bool loading = false;
  bool has_older = false;
  bool loading_older = false;
  TimelineScrollRequest scroll_request;
  std::uint64_t scope_switch = 0;  // a room opened by a scope switch shows its rows a frame later
  bool in_event_context = false;
  bool has_newer = false;
  bool loading_newer = false;
  std::set<std::string> pending_ids;
  RoomLinks room_links;
  std::shared_ptr<const ImageCache> image_cache;
  // Link previews made on this device, by URL.
  std::shared_ptr<const link_previews::LoadedPreviews> loaded_previews;
  std::shared_ptr<const LoadedImages> avatar_cache;
  std::string aux_text;
  // Message text: the rows shown whole past the collapse length, by row key, and the part shown of
  // a body shown a part at a time.
  std::set<std::string> expanded_rows;
  std::map<std::string, std::size_t> expanded_parts;
  // Message actions: the row whose menu is open (its message is in the list).
  std::optional<std::string> message_menu_row;
  // Pending rows: the failed sends of the open room's rows, by row key, with their errors.
  std::map<std::string, std::string> failed_sends;

  bool operator==(const TimelineSnapshot&) const = default;
};

}  // namespace tovren::ui
