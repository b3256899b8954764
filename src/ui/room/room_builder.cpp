/*
 * Turns the root state into the plain values the room header draws, without changing that state.
 * build_room_header_snapshot fills the title, badge and buttons from the selected room, and adds
 * cards only when the pinned panel belongs to that same room. The helpers in the unnamed namespace
 * work out what a card shows beyond its own text: names, reply line, picture and link preview.
 * pinned_panel_is_stale is the test take_changed_pins makes before it resets the panel's list.
 */
#include "ui/threads/threads_handlers.h"
#include "ui/room/room_builder.h"

#include <algorithm>
#include <map>

#include "records/display_names.h"
#include "ui/app/room_rules.h"
#include "ui/app/status_notice.h"
#include "ui/avatar/generated_avatar.h"
#include "ui/link_previews/link_preview_cards.h"

namespace tovren::ui {

// The first case that applies wins: session, then loading, then a failed list, then the
// connection, then the scope. Demo mode skips the loading and connection cases.
std::string conversation_empty_text(const RootState& root) {
  if (!root.workspace_shown()) return "Sign in to load your Matrix rooms";
  if (!root.demo_mode) {
    const StartUpLoadState& load = root.loops.startup;
    if (!load.room_list_loaded) return "Loading rooms…";
    // Looked at only once room_list_loaded is set, so a failed read has to set both flags or the
    // line stays at "Loading rooms…".
    if (load.room_list_error) return "Couldn't load cached rooms. Use Retry room list in the sidebar.";
    if (std::optional<std::string> text = connection_empty_text(root)) return *text;
  }
  switch (root.scope.kind) {
    case NavigationScope::Kind::Home: return "No rooms in Home";
    case NavigationScope::Kind::Direct: return "No direct messages yet";
    case NavigationScope::Kind::Space: return "Select a channel from the list";
  }
  // Reached only when the scope's kind matches none of the cases above.
  return {};
}

namespace {

// The localpart of "@local:server", else the whole id.
std::string pin_sender_localpart(const std::string& user_id) {
  // Splits at the first colon, so "@ann:host:8448" gives "ann". "@:host" gives an empty string.
  const auto colon = user_id.find(':');
  if (user_id.starts_with('@') && colon != std::string::npos) return user_id.substr(1, colon - 1);
  return user_id;
}

// An empty display name counts as missing. `message` may be null, and then `sender` alone decides.
std::string pinned_sender_name(const ChatMessage* message, const std::string& sender) {
  if (message && message->sender_display_name && !message->sender_display_name->empty()) return *message->sender_display_name;
  return pin_sender_localpart(sender);
}

// The replied-to message: in the conversation, the open editor, then the other cards.
const ChatMessage* replied_message(const RootState& root, const std::string& event_id) {
  // The result points into the root state, so it must not be kept past a change to the message
  // list, the editor or the cards.
  if (root.timeline.messages)
    for (const ChatMessage& m : *root.timeline.messages)
      if (m.event_id == event_id) return &m;
  if (const auto& editor = root.message_editor.editor; editor && editor->message.event_id == event_id) return &editor->message;
  for (const port::PinnedCard& card : root.room_header.pinned.cards)
    if (card.message && card.message->event_id == event_id) return &*card.message;
  return nullptr;
}

// A run of whitespace is only remembered, and written as one space before the next visible
// character. Leading and trailing runs therefore vanish: "  a \n b " becomes "a b".
std::string collapsed_spaces(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// The initial and tile colours are set before the early return, so a card without a message still
// has a tile. Its picture, reply line and link preview stay empty.
PinCardExtras pin_card_extras(const RootState& root, const RoomSummary& room, const port::PinnedCard& card) {
  PinCardExtras extras;
  const ChatMessage* m = card.message ? &*card.message : nullptr;
  const std::string name = pinned_sender_name(m, card.sender);
  extras.initial = avatar::name_initial(name);
  const avatar::AvatarColours colours = avatar::person_avatar_colours(card.sender);
  extras.tile_colour = colours.background;
  extras.letter_colour = colours.foreground;
  if (!m) return extras;
  for (const MemberSummary& member : room.members)
    if (member.user_id == card.sender) extras.avatar = loaded_image(root, member.avatar_url);
  if (m->reply_to) {
    if (const ChatMessage* replied = replied_message(root, *m->reply_to))
      extras.reply_line = pinned_sender_name(replied, replied->sender) + ": " + collapsed_spaces(replied->body);
    else
      extras.reply_line = "Original message unavailable";
  }
  // Gives the preview lookup an empty map of files when the root has no image cache.
  static const std::map<std::string, std::string> no_files;
  if (auto shown = link_previews::shown_link_preview(*m, root.link_previews.loaded_previews.get(),
                                                     root.image_cache ? root.image_cache->files : no_files))
    extras.link_preview = link_previews::preview_card(*shown);
  return extras;
}

}  // namespace

// With no room selected, the room's own fields keep their defaults, while empty_text is set in
// either case.
RoomHeaderSnapshot build_room_header_snapshot(const RootState& root, const CallSnapshot& call) {
  RoomHeaderSnapshot s;
  s.empty_text = conversation_empty_text(root);
  if (const RoomSummary* room = root.selected_room()) {
    s.room_selected = true;
    s.title = room_display_name(root, *room);
    s.topic = shown_topic(room->topic);
    const RoomKind kind = effective_room_kind(root, *room);
    s.voice = kind == RoomKind::Voice;
    s.direct = kind == RoomKind::Direct;
    if (s.direct) s.avatar_colour_key = direct_partner_id(root, *room);
    s.avatar = loaded_image(root, room->avatar_url);
    s.notifications_shown = !s.direct;
    s.notifications_muted = room->notification_mode == NotificationLevel::Off;
    s.notifications_open = root.sidebar.notification_popup_room == room->id;
    s.call_shown = !root.demo_mode && !s.voice && call.phase == CallPhase::Idle;
    // Counts the room's own list, whereas pin_count below counts the panel's copy. The two can
    // differ until take_changed_pins has copied the list again.
    s.pinned_total = room->pinned_events.size();
  }
  s.member_list_visible = root.members.visible;
  // The pinned-messages panel needs a signed-in session; the thread browser also lists the sample
  // workspace's threads.
  s.threads = root.selected_room() && root.workspace_shown() ? ControlAvailability{} : not_available_yet("Threads");
  s.threads_open = threads::thread_browser_shown(root);
  s.pins = not_available_yet("Pinned messages");
  // Message actions: the pinned-messages panel of the shown room (the sample workspace's from its
  // own messages).
  if (const RoomSummary* room = root.selected_room(); room && root.workspace_shown()) {
    s.pins = ControlAvailability{};
    const PinnedPanelState& panel = root.room_header.pinned;
    // A closed panel has no room_id, and an empty optional equals no room's id.
    s.pins_open = panel.room_id == room->id;
    if (s.pins_open) {
      s.pin_cards = panel.cards;
      // Both lists get one entry per card, even an empty one, because RoomHeader::pin_cards
      // matches them to the cards by index.
      for (const port::PinnedCard& card : panel.cards) {
        s.pin_previews.push_back(card.message ? render_attachment_preview(root, *card.message) : std::nullopt);
        s.pin_extras.push_back(pin_card_extras(root, *room, card));
      }
      // Counts ids, not loaded cards: with 20 ids and 8 cards, more_pins() is true.
      s.pin_count = panel.event_ids.size();
      s.pins_loading = panel.loading;
      s.pins_error = panel.error;
      s.may_unpin = room->message_permissions.pin && root.session;
      s.pins_room_id = room->id;
      const auto& pending = root.room_header.pending_pin_changes;
      // A change still in flight in another room does not count here.
      s.pin_change_pending = std::any_of(pending.begin(), pending.end(), [&](const auto& c) { return c.first == room->id; });
    }
  }
  return s;
}

// The room keeps its pins in the opposite order to the panel, hence the reverse iterators. Room
// [A, B] matches panel [B, A]; once C is pinned the room reads C, B, A and the panel is stale.
// Passing both ends makes a difference in length count as well.
bool pinned_panel_is_stale(const PinnedPanelState& panel, const RoomSummary& room) {
  if (!panel.room_id || *panel.room_id != room.id) return false;
  return !std::equal(panel.event_ids.begin(), panel.event_ids.end(), room.pinned_events.rbegin(), room.pinned_events.rend());
}

}  // namespace tovren::ui
