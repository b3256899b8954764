#include "ui/timeline/timeline_builder.h"

#include "ui/app/status_notice.h"

#include <QString>

#include <algorithm>
#include <string_view>
#include <limits>
#include <unordered_map>

#include "ui/app/room_rules.h"
#include "ui/timeline/message_actions.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/app/timeline_rows.h"
#include "ui/emoji/emoji_use.h"

namespace tovren::ui {

namespace {
// What every room's link reads besides its own summary: the parent spaces and the hierarchies.
class RoomLinkSources {
 public:
  explicit RoomLinkSources(const RootState& root) {
    // A room's parent is the first space listing it, the scope's space first, then the others by
    // id: only the rooms with children are ordered, and the hierarchies are looked up once, not per room.
    std::vector<const RoomSummary*> parents;
    for (const auto& r : root.rooms)
      if (!r.children.empty()) parents.push_back(&r);
    std::sort(parents.begin(), parents.end(), [&](const RoomSummary* a, const RoomSummary* b) {
      bool a_first = root.scope.kind == NavigationScope::Kind::Space && a->id == root.scope.space_id;
      bool b_first = root.scope.kind == NavigationScope::Kind::Space && b->id == root.scope.space_id;
      if (a_first != b_first) return a_first;
      return a->id < b->id;
    });
    for (const RoomSummary* r : parents)
      for (const auto& child : r->children) parent_of_.emplace(child, &r->id);
    // As room_display_name and effective_room_kind read the hierarchies: their first entry naming
    // the room gives its kind, the first with a name that is not blank and not the id its name.
    for (const auto& [space, hierarchy] : root.space_hierarchies)
      for (const auto& child : hierarchy) {
        hierarchy_kind_.try_emplace(child.room_id, child.kind);
        if (!hierarchy_name_.contains(child.room_id) && child.name != child.room_id &&
            !QString::fromStdString(child.name).trimmed().isEmpty())
          hierarchy_name_.emplace(child.room_id, &child.name);
      }
  }

  // The parts of the room's link that are not copies of its summary.
  struct Derived {
    const std::string* display_name;
    RoomKind kind;
    const std::string* parent_space;
  };
  Derived derive(const RoomSummary& r) const {
    Derived d{&r.name, r.kind, nullptr};
    if (r.kind != RoomKind::Direct) {
      if (auto found = hierarchy_name_.find(r.id); found != hierarchy_name_.end()) d.display_name = found->second;
      if (auto found = hierarchy_kind_.find(r.id); found != hierarchy_kind_.end()) d.kind = found->second;
    }
    if (auto found = parent_of_.find(r.id); found != parent_of_.end()) d.parent_space = found->second;
    return d;
  }

 private:
  std::unordered_map<std::string_view, const std::string*> parent_of_;
  std::unordered_map<std::string_view, RoomKind> hierarchy_kind_;
  std::unordered_map<std::string_view, const std::string*> hierarchy_name_;
};

std::shared_ptr<const std::vector<RoomLink>> build_room_links(const RootState& root, const RoomLinkSources& sources) {
  auto links = std::make_shared<std::vector<RoomLink>>();
  links->reserve(root.rooms.size());
  for (const auto& r : root.rooms) {
    const RoomLinkSources::Derived d = sources.derive(r);
    RoomLink link;
    link.id = r.id;
    link.addresses = r.addresses;
    if (r.canonical_alias) link.addresses.push_back(*r.canonical_alias);
    link.display_name = *d.display_name;
    link.kind = d.kind;
    if (link.kind != r.kind) link.own_kind = r.kind;  // room mention targets
    if (d.parent_space) link.parent_space = *d.parent_space;
    links->push_back(std::move(link));
  }
  return links;
}

bool room_links_hold(const RootState& root, const RoomLinkSources& sources, const std::vector<RoomLink>& links) {
  if (links.size() != root.rooms.size()) return false;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const RoomSummary& r = root.rooms[i];
    const RoomLink& link = links[i];
    const RoomLinkSources::Derived d = sources.derive(r);
    const std::size_t addresses = r.addresses.size() + (r.canonical_alias ? 1 : 0);
    if (link.id != r.id || link.addresses.size() != addresses ||
        !std::equal(r.addresses.begin(), r.addresses.end(), link.addresses.begin()) ||
        (r.canonical_alias && link.addresses.back() != *r.canonical_alias))
      return false;
    if (link.display_name != *d.display_name || link.kind != d.kind ||
        link.own_kind != (d.kind != r.kind ? std::optional<RoomKind>(r.kind) : std::nullopt))
      return false;
    if (d.parent_space ? link.parent_space != *d.parent_space : link.parent_space.has_value()) return false;
  }
  return true;
}

std::shared_ptr<const std::vector<RoomLink>> build_room_links(const RootState& root) {
  return build_room_links(root, RoomLinkSources(root));
}
}  // namespace

std::shared_ptr<const std::vector<RoomLink>> current_room_links(const RootState& root,
                                                                std::shared_ptr<const std::vector<RoomLink>> shown) {
  const RoomLinkSources sources(root);
  // Read in place: a room switch would otherwise make the list of every room again.
  if (shown && room_links_hold(root, sources, *shown)) return shown;
  return build_room_links(root, sources);
}

TimelineSnapshot build_timeline_snapshot(const RootState& root) { return build_timeline_snapshot(root, nullptr); }

namespace {
// `with_room_messages` false: the list of the room's messages is left out, for a snapshot that
// puts other messages in its place.
TimelineSnapshot build_timeline_base(const RootState& root, std::shared_ptr<const std::vector<RoomLink>> room_links,
                                     bool with_room_messages) {
  TimelineSnapshot s;
  if (with_room_messages) s.messages = root.timeline.messages;
  s.encryption_settings = {};  // the Devices page with its security section
  s.room_links.list = room_links ? std::move(room_links) : build_room_links(root);
  s.intro = build_room_intro(root);
  // The mention the conversation was opened at from the mentions inbox.
  if (const auto& opened = root.panes.mentions.opened; opened && root.selected_room_id == opened->room_id)
    s.highlighted_event_id = opened->event_id;
  for (const auto& [id, entry] : root.timeline.timeline_cache) s.kept_rooms.push_back(id);
  for (const auto& [id, page] : root.timeline.local_pages) s.kept_rooms.push_back(id);
  std::sort(s.kept_rooms.begin(), s.kept_rooms.end());
  s.kept_rooms.erase(std::unique(s.kept_rooms.begin(), s.kept_rooms.end()), s.kept_rooms.end());
  if (const RoomSummary* room = root.selected_room()) {
    s.room_id = room->id;
    s.room_title = room_display_name(root, *room);
    s.pinned_event_ids = room->pinned_events;
    s.members = room->members;
    s.permissions = room->message_permissions;
    RoomKind kind = effective_room_kind(root, *room);
    s.is_direct = kind == RoomKind::Direct;
    s.is_voice_channel = kind == RoomKind::Voice;
    s.can_change_state = room->own_power_level >= room->power_levels.state_default;
    s.loading = root.timeline.loading_room_id == room->id;
    s.has_older = root.timeline.older_page_token.has_value();
    s.loading_older = root.timeline.older_page_loading.has_value();
    // Timeline view: a history window after a jump, and the message highlighted for a moment.
    if (const auto& window = root.timeline.history_window; window && window->room_id == room->id) {
      s.in_event_context = true;
      s.has_newer = window->newer_token.has_value();
      s.loading_newer = window->newer_loading.has_value();
    }
    if (root.timeline.highlighted_event_id) s.highlighted_event_id = root.timeline.highlighted_event_id;
    if (auto found = root.timeline.pending_rows.find(room->id); found != root.timeline.pending_rows.end())
      for (const auto& row : found->second) s.pending_ids.insert("local:" + row.transaction_id.value_or(""));
    // Pending rows: the room's sends not yet echoed are rows of its list, the failed ones marked.
    if (with_room_messages) {
      s.messages = draft_ui::messages_with_pending_rows(root);
      s.message_changes = draft_ui::pending_merge_changes(root, s.messages);
    }
    if (auto found = root.timeline.pending_rows.find(room->id); found != root.timeline.pending_rows.end())
      for (const auto& row : found->second) {
        const std::string key = "local:" + row.transaction_id.value_or("");
        // The row says the failure in words; the server's code stays in the log.
        if (std::optional<std::string> error = draft_ui::failed_send_error(root, key)) s.failed_sends.emplace(key, plain_error_text(*error));
      }
  }
  if (root.workspace_shown()) s.own_user_id = root.own_user_id.empty() ? "connected" : root.own_user_id;
  s.homeserver = root.homeserver;
  s.quick_reactions = quick_reactions(root.settings.recent_emojis, root.settings.emoji_use_counts);
  s.recent_emojis = root.settings.recent_emojis;
  s.skin_tone = root.settings.emoji_skin_tone;
  // Emoji: the picker's category tab.
  s.emoji_category = root.timeline.emoji_category;
  // A thread composer action running in the main composer's place shows its thread.
  if (root.timeline.thread_pane.action_marker) {
    s.thread_root = root.timeline.thread_pane.action_marker;
    s.load_error = root.timeline.thread_pane.load_error;
  }
  s.emoji_picker_target = root.timeline.emoji_picker_target;
  // The open video plays in its row unless the viewer shows it.
  if (root.video.inline_video_player) {
    s.inline_video = root.video.event_id;
    s.inline_video_player = root.video.inline_video_player;
  }
  s.video_viewer_open = root.layers.video_viewer;
  s.image_cache = root.image_cache;
  s.loaded_previews = root.link_previews.loaded_previews;
  s.avatar_cache = root.loaded_images;
  s.own_device_verified = root.encryption_status.verification_state == "Verified";
  s.undecryptable_count = root.undecryptable_count;
  if (root.selected_room()) s.timeline_notice = root.timeline.timeline_notice;
  if (root.selected_room() && !root.timeline.history_window) s.gap_unfilled = root.timeline.gap_unfilled;
  // The retry of the messages this device cannot read.
  s.checking_keys = root.timeline.key_recovery_running;
  s.key_recovery_text = root.timeline.key_recovery_text;
  s.scroll_request = root.timeline.scroll_request;
  s.scope_switch = root.timeline.scope_switch;
  // Message text.
  s.expanded_rows = root.timeline.expanded_rows;
  s.expanded_parts = root.timeline.expanded_parts;
  // Message actions: the correction drawn in its row.
  if (const auto& editor = root.message_editor.editor; editor && !editor->delete_mode && editor->room_id == s.room_id)
    s.inline_edit = InlineEdit{editor->message.body, editor->message.event_id, editor->message.transaction_id, editor->saving,
                               editor->error, 0, 0};
  // Message actions: the open menu, while its message is still in the list.
  if (root.timeline.message_menu_row && !root.timeline.message_menu_in_thread &&
      find_timeline_message(root, *root.timeline.message_menu_row))
    s.message_menu_row = root.timeline.message_menu_row;
  return s;
}
}  // namespace

TimelineSnapshot build_timeline_snapshot(const RootState& root, std::shared_ptr<const std::vector<RoomLink>> room_links) {
  return build_timeline_base(root, std::move(room_links), true);
}

TimelineSnapshot build_thread_timeline_snapshot(const RootState& root, std::shared_ptr<const std::vector<RoomLink>> room_links) {
  // The pane shows its own messages with the replies sent into the thread: the room's list with its
  // waiting rows is not merged for it.
  TimelineSnapshot s = thread_timeline_snapshot(build_timeline_base(root, std::move(room_links), false),
                                                root.timeline.thread_pane, draft_ui::thread_messages_with_pending_rows(root));
  // Message actions: the pane's open menu, while its message is still in the pane's list.
  s.message_menu_row.reset();
  const std::optional<std::string>& open = root.timeline.message_menu_row;
  if (open && root.timeline.message_menu_in_thread && s.messages &&
      std::any_of(s.messages->begin(), s.messages->end(), [&](const ChatMessage& m) { return message_row_key(m) == *open; }))
    s.message_menu_row = open;
  return s;
}

TimelineSnapshot thread_timeline_snapshot(TimelineSnapshot base, const ThreadPaneState& pane, std::vector<ChatMessage> shown) {
  base.thread_root = pane.thread_root;
  base.intro = {};  // the room's intro opens the conversation, never a thread
  base.loading = pane.loading;
  base.load_error = pane.load_error;
  base.highlighted_event_id = pane.highlighted_event_id;
  base.in_event_context = false;
  base.has_newer = false;
  base.loading_newer = false;
  base.has_older = pane.older_token.has_value();
  base.undecryptable_count = pane.undecryptable_count;
  base.timeline_notice.reset();
  base.emoji_picker_target = pane.emoji_picker_target;
  // Reactions: the thread list shows the pane's messages (its picker frames the keys found there);
  // a closed pane's list holds none, so its snapshot stays equal from push to push.
  base.messages = shown.empty() ? nullptr : std::make_shared<const std::vector<ChatMessage>>(std::move(shown));
  base.message_changes.reset();
  return base;
}

EmojiPickerSnapshot build_emoji_picker_snapshot(const TimelineSnapshot& timeline) {
  EmojiPickerSnapshot s;
  s.target = timeline.emoji_picker_target;
  s.category = timeline.emoji_category;
  s.skin_tone = timeline.skin_tone;
  s.recent = timeline.recent_emojis;
  if (!s.target || s.target->kind == EmojiPickerTarget::Kind::Composer || !timeline.own_user_id || !timeline.messages)
    return s;
  auto message = std::ranges::find(*timeline.messages, s.target->event_id, &ChatMessage::event_id);
  if (message == timeline.messages->end()) return s;
  for (const auto& reaction : message->reactions)
    if (std::ranges::find(reaction.senders, *timeline.own_user_id) != reaction.senders.end()) s.own_keys.insert(reaction.key);
  return s;
}

}  // namespace tovren::ui
