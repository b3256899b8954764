#include "ui/composer/composer_actions.h"

#include <QDateTime>

#include <utility>

#include "short_texts.h"
#include "ui/root/root_update.h"
#include "ui/root/tovren.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/message_actions.h"
#include "ui/timeline/pending_rows.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui::composer {

// The composer works on the open conversation's rows (pending rows, the editor, highlights).
using namespace timeline;

void send_composer_message(RootUpdate& u, const std::string& text) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  if (!state.session || !room) return;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  std::optional<std::string> reply_to;
  if (state.reply_target && port::is_event_id(state.reply_target->event_id)) reply_to = state.reply_target->event_id;
  state.reply_target.reset();
  u.effect([room_id = room->id](Tovren& t) {
    if (TextInputState* input = t.composer_input()) input->replace_text({});
    t.set_own_typing(room_id, false);  // Typing: the send ends the own typing notice in the room.
  });
  u.focus("composer-input");
  // Pending rows: the text shows at once as its own row, which the send then settles.
  const std::int64_t now_ms = QDateTime::currentMSecsSinceEpoch();
  ChatMessage row = pending_text_row(state, text, reply_to, new_transaction_id(), now_ms);
  add_pending_row(state, room->id, row);
  start_pending_send(u, room->id, row);
}

void apply_sent_message(RootUpdate& u, port::SentMessage sent) {
  // Pending rows: the row of the send keeps its place until the echo, or shows it was not sent.
  if (sent.event_id) {
    mark_send_accepted(u.state, sent.room_id, sent.transaction_id, *sent.event_id);
    return;
  }
  mark_send_failed(u.state, sent.room_id, sent.transaction_id, sent.event_id.error().full_text());
  u.state.status_text = "Could not send the message: " + sent.event_id.error().full_text();
  // Nothing typed is lost: the text goes back while the composer of its room is still empty.
  if (u.state.selected_room_id != sent.room_id) return;
  if (sent.reply_to && !u.state.reply_target) {
    const ChatMessage* replied = find_timeline_message(u.state, *sent.reply_to);
    u.state.reply_target = ReplyTarget{*sent.reply_to, replied ? replied->sender : std::string(), replied ? replied->body : std::string()};
  }
  u.effect([body = QString::fromStdString(sent.body)](Tovren& t) {
    TextInputState* input = t.composer_input();
    if (input && input->text().isEmpty()) input->replace_text(body);
  });
}

void cancel_reply(RootUpdate& u) {
  if (!u.state.reply_target) return;
  u.state.reply_target.reset();
  u.focus("composer-input");
}

const ChatMessage* find_last_editable_own_message(const RootState& state) {
  const RoomSummary* room = state.selected_room();
  if (!room || state.own_user_id.empty() || !state.timeline.messages) return nullptr;
  const auto& messages = *state.timeline.messages;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    const ChatMessage& m = *it;
    if (m.sender != state.own_user_id || m.redacted || m.event_type != "m.room.message") continue;
    if (!room->message_permissions.edit) return nullptr;
    if (!m.pending && port::is_event_id(m.event_id)) return &m;
    return m.transaction_id && !m.transaction_id->empty() ? &m : nullptr;
  }
  return nullptr;
}

bool edit_last_own_message(RootUpdate& u, const std::string& composer_text) {
  RootState& state = u.state;
  if (state.message_editor.editor || !composer_text.empty() || !state.session) return false;
  const ChatMessage* message = find_last_editable_own_message(state);
  if (!message) return false;
  const std::uint64_t before = state.message_editor.generation;
  const std::string event_id = message->event_id;
  open_message_editor(u, message_row_key(*message), false);
  if (state.message_editor.generation == before) return false;
  // The row being corrected is brought into view and marked for a moment.
  highlight_message(u, event_id);
  return true;
}

}  // namespace tovren::ui::composer
