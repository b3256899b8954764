/*
 * Changes the root state behind the emoji pickers. The main list and the thread pane each have an
 * optional target, and a set target means that picker is open; opening one resets the other.
 * Opening also empties the search both share. A pick counts only while its target is still the
 * open one, and then goes into a composer or toggles a reaction.
 */
#include "ui/emoji/emoji_picker_handlers.h"

#include <QString>

#include "settings/live_settings.h"
#include "ui/emoji/emoji_database.h"
#include "ui/session_port/formatting.h"
#include "ui/emoji/reactions_handlers.h"
#include "ui/app/timeline_rows.h"
#include "ui/emoji/emoji_use.h"

namespace tovren::ui::emoji {
namespace {

std::optional<EmojiPickerTarget>& picker_target(RootState& state, bool in_thread) {
  return in_thread ? state.timeline.thread_pane.emoji_picker_target : state.timeline.emoji_picker_target;
}

// The pointer leads into the state's own lists, so it holds only until they change; null means no
// row has the key.
const ChatMessage* message_of_row(const RootState& state, const std::string& row_key, bool in_thread) {
  if (in_thread) {
    for (const auto& m : state.timeline.thread_pane.messages)
      if (message_row_key(m) == row_key) return &m;
    return nullptr;
  }
  for (const auto& m : *state.timeline.messages)
    if (message_row_key(m) == row_key) return &m;
  // Pending rows are searched too, so that a row still being sent is found and the caller can
  // answer with a status text instead of doing nothing.
  if (state.selected_room_id)
    if (auto rows = state.timeline.pending_rows.find(*state.selected_room_id); rows != state.timeline.pending_rows.end())
      for (const auto& m : rows->second)
        if (message_row_key(m) == row_key) return &m;
  return nullptr;
}

// The search text lives in the state and in the input field, so both are emptied together.
void empty_search(RootUpdate& u) {
  u.state.timeline.emoji_search.clear();
  u.request(effect::ReplaceInputText{search_input, {}});
}

}  // namespace

void toggle_reaction_picker(RootUpdate& u, const std::string& row_key, bool in_thread) {
  RootState& state = u.state;
  const ChatMessage* message = message_of_row(state, row_key, in_thread);
  if (!message) return;
  if (message->pending || !port::is_event_id(message->event_id)) {
    state.status_text = reactions::wait_for_send_text;
    return;
  }
  auto& target = picker_target(state, in_thread);
  // The kind is part of the comparison below, so a thread's root opened from its pane is a
  // different target from the same event opened as a plain message.
  const auto kind = in_thread && state.timeline.thread_pane.thread_root == message->event_id
                        ? EmojiPickerTarget::Kind::ThreadRootReaction
                        : EmojiPickerTarget::Kind::MessageReaction;
  const EmojiPickerTarget wanted{kind, message->event_id};
  if (target == wanted) {
    target.reset();
    return;
  }
  // One picker at a time: opening this one closes the other list's.
  picker_target(state, !in_thread).reset();
  target = wanted;
  empty_search(u);
}

void toggle_composer_picker(RootUpdate& u, bool in_thread) {
  RootState& state = u.state;
  if (!state.selected_room_id) return;
  if (in_thread && !state.timeline.thread_pane.thread_root) return;
  auto& target = picker_target(state, in_thread);
  if (target && target->kind == EmojiPickerTarget::Kind::Composer) {
    target.reset();
    return;
  }
  picker_target(state, !in_thread).reset();
  target = EmojiPickerTarget{};
  empty_search(u);
}

bool dismiss_emoji_picker(RootUpdate& u, bool in_thread) {
  auto& target = picker_target(u.state, in_thread);
  if (!target) return false;
  target.reset();
  empty_search(u);
  return true;
}

void select_emoji_category(RootUpdate& u, std::optional<std::uint8_t> group) {
  if (group && *group >= emoji_group_count) return;
  u.state.timeline.emoji_category = group;
  empty_search(u);
}

void select_skin_tone(RootUpdate& u, std::uint8_t tone) {
  if (tone >= kSkinToneCount) return;
  u.state.settings.emoji_skin_tone = tone;
  // In demo mode the tone changes in memory only.
  if (!u.state.demo_mode) u.save_settings();
}

CaretInsertion insert_at_caret(const QString& text, std::optional<int> caret, const QString& emoji) {
  qsizetype at = caret && *caret >= 0 && *caret < text.size() ? *caret : text.size();
  // In a text of one letter and one surrogate pair (size 3), caret 2 falls between the halves and
  // moves to 3; a two-unit emoji then leaves the caret at 5.
  if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate()) ++at;
  return {text.left(at) + emoji + text.mid(at), static_cast<int>(at + emoji.size())};
}

void pick_emoji(RootUpdate& u, const EmojiPickerTarget& target, const std::string& emoji, bool in_thread,
                std::optional<int> caret, std::function<void(int)> placed) {
  RootState& state = u.state;
  auto& open = picker_target(state, in_thread);
  // A click that arrives after the picker closed or moved to another target is dropped here.
  if (emoji.empty() || open != target) return;
  record_emoji_use(state.settings, emoji);
  if (!state.demo_mode) u.save_settings();
  // `target` is still read after this reset, so it must not be a reference to the open slot
  // itself.
  open.reset();
  empty_search(u);
  if (target.kind == EmojiPickerTarget::Kind::Composer) {
    u.request(effect::InsertText{in_thread ? InputName::ThreadComposer : InputName::Composer,
                                 QString::fromStdString(emoji), caret, std::move(placed)});
    return;
  }
  reactions::toggle_reaction(u, target.event_id, emoji);
}

}  // namespace tovren::ui::emoji
