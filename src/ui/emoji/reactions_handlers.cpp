#include "ui/emoji/reactions_handlers.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "ui/session_port/formatting.h"
#include "ui/emoji/reaction_events.h"
#include "ui/app/timeline_rows.h"
#include "ui/emoji/emoji_use.h"

namespace tovren::ui::reactions {
namespace {

const ChatMessage* message_of_row(const RootState& state, const std::string& row_key) {
  for (const auto& m : *state.timeline.messages)
    if (message_row_key(m) == row_key) return &m;
  if (state.selected_room_id) {
    if (auto rows = state.timeline.pending_rows.find(*state.selected_room_id); rows != state.timeline.pending_rows.end())
      for (const auto& m : rows->second)
        if (message_row_key(m) == row_key) return &m;
  }
  // A message of the open thread pane (its root is in the main list too).
  for (const auto& m : state.timeline.thread_pane.messages)
    if (message_row_key(m) == row_key) return &m;
  return nullptr;
}

// Applies `change` to the loaded message with this event id, when it is still loaded.
template <class Change>
void patch_message(RootState& state, const std::string& event_id, Change change) {
  auto& thread = state.timeline.thread_pane.messages;
  if (auto in_thread = std::ranges::find(thread, event_id, &ChatMessage::event_id); in_thread != thread.end())
    change(*in_thread);
  auto found = std::ranges::find(*state.timeline.messages, event_id, &ChatMessage::event_id);
  if (found == state.timeline.messages->end()) return;
  auto messages = *state.timeline.messages;
  change(messages[static_cast<std::size_t>(found - state.timeline.messages->begin())]);
  state.timeline.replace_messages(std::move(messages));
}

}  // namespace

void toggle_reaction(RootUpdate& u, const std::string& row_key, const std::string& key) {
  auto& state = u.state;
  const RoomSummary* room = state.selected_room();
  const ChatMessage* message = message_of_row(state, row_key);
  if (!state.session || !room || !message) return;
  if (message->pending || !port::is_event_id(message->event_id)) {
    state.status_text = wait_for_send_text;
    return;
  }
  const std::string own_user = state.own_user_id;
  std::optional<std::string> own = own_reaction_event(*message, key, own_user);
  // Pending reactions: one still on its way cannot be taken back until it has its event.
  if (own && own->starts_with(pending_reaction_prefix)) {
    state.status_text = wait_for_reaction_text;
    return;
  }
  const std::string target = message->event_id;
  state.timeline.emoji_picker_target.reset();
  state.status_text = std::string(own ? "Removing" : "Adding") + " reaction " + key;
  u.start("reaction",
          [session = state.session, room_id = room->id, target, key, own_user, own]() {
            return port::toggle_reaction(session, room_id, target, key, own_user, own);
          },
          [own](RootUpdate& next, port::ReactionOutcome outcome, std::uint64_t) {
            apply_reaction_outcome(next, std::move(outcome), own);
          });
  // Pending reactions: the chip shows the change before the homeserver answers.
  patch_message(state, target, [&](ChatMessage& m) {
    if (own) remove_reaction_event(m, *own);
    else add_reaction_event(m, key, pending_reaction_prefix + key, own_user);
  });
}

void quick_react(RootUpdate& u, const std::string& row_key, const std::string& emoji) {
  if (!message_of_row(u.state, row_key)) return;
  record_emoji_use(u.state.settings, emoji);
  if (!u.state.demo_mode) u.save_settings();
  toggle_reaction(u, row_key, emoji);
}

void apply_reaction_outcome(RootUpdate& u, port::ReactionOutcome outcome, const std::optional<std::string>& taken_back) {
  auto& state = u.state;
  // Only the conversation the reaction was made in is patched; another room's rows come with its page.
  const bool same_room = state.selected_room_id == outcome.room_id;
  // Pending reactions: the chip's local entry goes; a failed removal gives the own reaction back.
  // A room left meanwhile keeps its rows in the timeline cache: they are settled there.
  auto settle = [&](ChatMessage& m) {
    remove_reaction_event(m, pending_reaction_prefix + outcome.key);
    if (!outcome.result && taken_back) add_reaction_event(m, outcome.key, *taken_back, outcome.own_user);
    if (!same_room && outcome.result)
      if (const auto* added = std::get_if<port::ReactionAdded>(&*outcome.result))
        add_reaction_event(m, outcome.key, added->event_id, outcome.own_user);
  };
  if (same_room) patch_message(state, outcome.target_event_id, settle);
  else if (auto cached = state.timeline.timeline_cache.find(outcome.room_id); cached != state.timeline.timeline_cache.end())
    for (ChatMessage& m : cached->second.messages.edit())
      if (m.event_id == outcome.target_event_id) settle(m);
  if (!outcome.result) {
    state.status_text = "Reaction failed: " + outcome.result.error().full_text();
    return;
  }
  if (const auto* added = std::get_if<port::ReactionAdded>(&*outcome.result)) {
    if (same_room)
      patch_message(state, outcome.target_event_id, [&](ChatMessage& m) {
        add_reaction_event(m, outcome.key, added->event_id, outcome.own_user);
      });
    state.status_text = "Reaction added";
  } else {
    const auto& removed = std::get<port::ReactionRemoved>(*outcome.result);
    if (same_room)
      patch_message(state, outcome.target_event_id, [&](ChatMessage& m) { remove_reaction_event(m, removed.event_id); });
    state.status_text = "Reaction removed";
  }
}

}  // namespace tovren::ui::reactions
