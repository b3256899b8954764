/*
 * Runs the pinned-messages panel and the pinning and unpinning of messages. Opening the panel or
 * changing a pin in the open room resets the panel's list and starts loading cards in batches;
 * outside demo mode the cards arrive through tasks whose replies are applied later to the shared
 * panel state. That state may have moved on by then, so a batch is matched by room and generation
 * before it is used. The number of cards already held marks where in the list of event ids the
 * next batch begins.
 */
#include "ui/threads/threads_handlers.h"
#include "ui/room/pins_handlers.h"

#include <algorithm>
#include <utility>

#include "ui/links/link_handlers.h"
#include "ui/app/root_update.h"
#include "ui/session_port/message_changes.h"
#include "ui/timeline/history_jump.h"

namespace tovren::ui::room {

namespace {

// The panel lists the newest pin first.
std::vector<std::string> panel_order(const RoomSummary& room) {
  // Reversed copy: pins stored as A, B, C are listed as C, B, A.
  return {room.pinned_events.rbegin(), room.pinned_events.rend()};
}

}  // namespace

// Closes the panel when it already shows the selected room; when it is closed or shows another
// room, it opens for the selected one.
void toggle_pinned_messages_panel(RootUpdate& u) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  if (!room) return;
  PinnedPanelState& panel = state.room_header.pinned;
  if (panel.room_id == room->id) {
    panel.room_id.reset();
    return;
  }
  // The thread browser and the panel never show together, nor the panel and the notification popup.
  threads::close_thread_browser(state);
  state.sidebar.notification_popup_room.reset();
  panel.room_id = room->id;
  if (state.demo_mode) {
    // The sample workspace has no server: its cards are the pinned messages its conversation holds
    // (and the panel works through those only, so "Load more pins" never offers what cannot load).
    panel.event_ids.clear();
    panel.cards.clear();
    panel.loading = false;
    panel.error.reset();
    if (state.timeline.messages)
      for (const ChatMessage& m : *state.timeline.messages)
        if (std::find(room->pinned_events.begin(), room->pinned_events.end(), m.event_id) != room->pinned_events.end()) {
          panel.event_ids.push_back(m.event_id);
          panel.cards.push_back({m, m.event_id, m.sender, m.body, false});
        }
    return;
  }
  refresh_pinned_messages(u);
}

// Rebuilds the open panel from the room's current pins; does nothing when the panel is closed or
// its room is unknown.
void refresh_pinned_messages(RootUpdate& u) {
  PinnedPanelState& panel = u.state.room_header.pinned;
  if (!panel.room_id) return;
  const RoomSummary* room = u.state.room_by_id(*panel.room_id);
  if (!room) return;
  panel.event_ids = panel_order(*room);
  panel.cards.clear();
  // Replies to loads started before this point carry the old generation and are dropped by
  // `apply_pinned_batch`.
  ++panel.generation;
  ++panel.reloads;
  // A load may still be running for the old list; left set, the flag would make
  // `load_pinned_messages` return at once.
  panel.loading = false;
  panel.error.reset();
  load_pinned_messages(u);
}

// Loads the next batch, and does nothing while one is loading or once there are as many cards as
// ids. After a failure the card count is unchanged, so calling it again asks for the same batch.
void load_pinned_messages(RootUpdate& u) {
  PinnedPanelState& panel = u.state.room_header.pinned;
  if (panel.loading || panel.cards.size() >= panel.event_ids.size()) return;
  if (!u.state.session || !panel.room_id) return;
  panel.loading = true;
  panel.error.reset();
  const auto first = panel.event_ids.begin() + static_cast<std::ptrdiff_t>(panel.cards.size());
  // With 5 ids and 3 cards, `first` is the fourth id and at most 2 are requested, fewer if the
  // batch size is smaller.
  const auto last = first + static_cast<std::ptrdiff_t>(std::min(pinned_batch_size, panel.event_ids.size() - panel.cards.size()));
  u.start("load_pinned_messages",
          [session = u.state.session, room = *panel.room_id, batch = std::vector<std::string>(first, last), generation = panel.generation] {
            return port::load_pinned_cards(session, room, batch, generation);
          },
          [](RootUpdate& next, port::PinnedBatch&& batch, std::uint64_t generation) {
            apply_pinned_batch(next, std::move(batch), generation);
          });
}

void apply_pinned_batch(RootUpdate& u, port::PinnedBatch batch, std::uint64_t generation) {
  PinnedPanelState& panel = u.state.room_header.pinned;
  // The room check also drops a reply that arrives after the panel was closed, since closing does
  // not change the generation.
  if (panel.room_id != batch.room_id || panel.generation != generation) return;
  panel.loading = false;
  if (!batch.cards) {
    panel.error = "Could not load pinned messages: " + batch.cards.error().full_text();
    return;
  }
  for (port::PinnedCard& card : *batch.cards) {
    if (panel.cards.size() >= panel.event_ids.size()) break;
    panel.cards.push_back(std::move(card));
  }
}

void toggle_message_pin(RootUpdate& u, const std::string& room_id, const std::string& event_id, bool unpin) {
  RootState& state = u.state;
  const RoomSummary* room = state.room_by_id(room_id);
  if (!state.session || !room || !room->message_permissions.pin) return;
  auto& pending = state.room_header.pending_pin_changes;
  // One change per room at a time, whichever event it concerns: the reply replaces the room's
  // whole pin list.
  if (std::any_of(pending.begin(), pending.end(), [&](const auto& change) { return change.first == room_id; })) return;
  pending.emplace(room_id, event_id);
  state.status_text = unpin ? "Removing pin…" : "Pinning message…";
  u.start("set_message_pin",
          [session = state.session, room_id, event_id, unpin] { return port::set_message_pin(session, room_id, event_id, unpin); },
          [](RootUpdate& next, port::PinChange&& change, std::uint64_t) { apply_pin_change(next, std::move(change)); });
}

void apply_pin_change(RootUpdate& u, port::PinChange change) {
  RootState& state = u.state;
  // Cleared before the result is looked at, so a failed change does not block later ones in the
  // room.
  state.room_header.pending_pin_changes.erase({change.room_id, change.event_id});
  if (!change.pins) {
    const std::string text = "Could not update pin. Retry from the message menu: " + change.pins.error().full_text();
    state.status_text = text;
    state.room_header.pinned.error = text;
    return;
  }
  if (auto found = state.room_index.find(change.room_id); found != state.room_index.end()) {
    // The edit is made on a copy, and the list is then swapped as a whole through
    // `replace_room_list`.
    std::vector<RoomSummary> rooms = state.rooms;
    rooms[found->second].pinned_events = *change.pins;
    state.replace_room_list(std::move(rooms));
  }
  state.status_text = change.unpin ? "Pin removed" : "Message pinned";
  if (state.room_header.pinned.room_id == change.room_id) refresh_pinned_messages(u);
}

void unpin_pinned_card(RootUpdate& u, const std::string& event_id) {
  const auto& room_id = u.state.room_header.pinned.room_id;
  if (!room_id) return;
  toggle_message_pin(u, *room_id, event_id, true);
}

// Closes the panel first, moving focus to the composer only if the panel was open; the jump
// happens either way.
void jump_to_pinned_message(RootUpdate& u, const std::string& event_id) {
  if (u.state.room_header.pinned.room_id) {
    u.state.room_header.pinned.room_id.reset();
    u.focus("composer-input");
  }
  timeline::jump_to_event(u, event_id);
}

std::optional<std::string> pinned_card_link(const RootState& state, const std::string& event_id) {
  const auto& room_id = state.room_header.pinned.room_id;
  if (!room_id) return std::nullopt;
  return port::message_permalink(*room_id, event_id);
}

void copy_pinned_message_link(RootUpdate& u, const std::string& event_id) {
  const std::optional<std::string> link = pinned_card_link(u.state, event_id);
  if (!link) return;
  links::copy_link(u, *link);
  u.state.status_text = "Message link copied";
}

}  // namespace tovren::ui::room
