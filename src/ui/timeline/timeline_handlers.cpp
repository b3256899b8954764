/*
 * Carries out the timeline's own requests: jumping to the newest message, opening settings and
 * retrying messages that could not be decrypted. A retry runs in three steps: the shown
 * conversation is captured in a KeyRecoveryRequest, a task fetches the recovered page, and the
 * outcome is applied only if that same conversation is still open. `key_recovery_running` spans
 * these steps and admits one retry at a time.
 */
#include "ui/timeline/timeline_handlers.h"

#include "ui/notifications/notifications_handlers.h"
#include "ui/threads/threads_handlers.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::timeline {

// One gives "1 encrypted message is unavailable on this device"; other counts, zero included, take
// "messages are".
std::string undecryptable_notice_title(std::uint64_t count) {
  return std::to_string(count) + " encrypted message" + (count == 1 ? " is" : "s are") + " unavailable on this device";
}

std::string undecryptable_notice_explanation(bool device_verified) {
  if (device_verified)
    return "Retry checks this device’s keys and your key backup. Messages refresh when missing keys arrive.";
  return "Verify this device using your other signed-in device, or unlock your backup with your recovery key in "
         "encryption settings.";
}

void jump_to_latest(RootUpdate& u) {
  RootState& state = u.state;
  if (!state.selected_room()) return;
  TimelineState& t = state.timeline;
  // The number grows with each jump, so a repeated jump to the same default position still differs
  // from the request before it.
  t.scroll_request = {t.scroll_request.number + 1, TimelineScroll{}};
  t.scroll = TimelineScroll{};
  notifications::set_timeline_at_end(u, true);
}

void open_encryption_settings(RootUpdate& u) { u.request(effect::OpenEncryptionSettings{}); }

void edit_room_settings(RootUpdate& u) {
  if (u.state.main_view != MainView::Conversation) return;
  if (const RoomSummary* room = u.state.selected_room()) u.request(effect::OpenRoomSettings{room->id});
}

namespace {
constexpr const char* sealed_event_type = "m.room.encrypted";
}  // namespace

// With 3 readable, 5 requested and 2 still sealed: "Recovered 3 of 5 messages. 2 still
// unavailable." A backup error takes the place of the hint about missing keys, which is itself
// left out when `still` is 0.
std::string key_recovery_sentence(std::size_t readable, std::size_t requested, std::uint64_t still,
                                  const std::optional<std::string>& backup_error) {
  std::string out = "Recovered " + std::to_string(readable) + " of " + std::to_string(requested) + " messages. " +
                    std::to_string(still) + " still unavailable.";
  if (backup_error) out += " Backup: " + *backup_error + ".";
  else if (still > 0) out += still_need_keys_text;
  return out;
}

std::optional<KeyRecoveryRequest> key_recovery_request(const RootState& state) {
  const RoomSummary* room = state.selected_room();
  if (!room) return std::nullopt;
  const ThreadPaneState& pane = state.timeline.thread_pane;
  KeyRecoveryRequest request{room->id, {}, std::nullopt, pane.pane_generation};
  // A pane that belongs to another room does not count; the retry then covers the room's own list.
  if (pane.thread_root && pane.thread_room_id == room->id) request.thread_root = pane.thread_root;
  const std::vector<ChatMessage>& shown = request.thread_root ? pane.messages : *state.timeline.messages;
  // Redacted messages and rows without an event id are left out, since the outcome is matched by
  // event id.
  for (const ChatMessage& m : shown)
    if (m.event_type == sealed_event_type && !m.redacted && !m.event_id.empty()) request.requested.insert(m.event_id);
  return request;
}

void retry_decryption(RootUpdate& u) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  // This check and the flag set below keep a second press from starting another task while one
  // runs.
  if (t.key_recovery_running || !state.session) return;
  std::optional<KeyRecoveryRequest> captured = key_recovery_request(state);
  if (!captured) return;
  KeyRecoveryRequest request = std::move(*captured);
  t.key_recovery_running = true;
  t.key_recovery_text = key_recovery_started_text;
  // The task gets copies of the session and ids, not the state, which may change while it runs.
  // The whole request travels to the callback for comparison with the conversation open by then.
  u.start("recover_room_keys",
          [session = state.session, room_id = request.room_id, thread = request.thread_root] {
            return recover_room_keys(session, room_id, thread);
          },
          [request](RootUpdate& next, Result<RecoveredPage>&& outcome, std::uint64_t) {
            apply_key_recovery(next, request, std::move(outcome));
          });
}

void apply_key_recovery(RootUpdate& u, const KeyRecoveryRequest& request, Result<RecoveredPage> outcome) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  // Cleared before the check for a changed conversation; otherwise an outcome that is dropped
  // there would block later retries.
  t.key_recovery_running = false;
  // Another conversation meanwhile (another room, the same room opened again, or a thread opened
  // or closed): its notice and rows are not this retry's.
  if (state.selected_room_id != request.room_id || !state.selected_room() ||
      t.thread_pane.pane_generation != request.conversation_generation)
    return;
  if (!outcome) {
    t.key_recovery_text = key_recovery_failed_prefix + outcome.error().full_text();
  } else {
    // Counts only messages that were sealed at the start and now carry another type, so others on
    // the page do not raise the number.
    std::size_t readable = 0;
    for (const ChatMessage& m : outcome->page.messages)
      if (request.requested.contains(m.event_id) && m.event_type != sealed_event_type) ++readable;
    // Composed before the page is moved into the list below, because it reads the page's event
    // count.
    t.key_recovery_text =
        key_recovery_sentence(readable, request.requested.size(), outcome->page.event_count, outcome->backup_error);
    if (request.thread_root)
      threads::apply_thread_replies(u, std::move(outcome->page), request.conversation_generation, *request.thread_root, false);
    else
      install_first_page(u, request.room_id, std::move(outcome->page));
  }
  state.status_text = t.key_recovery_text;
}

}  // namespace tovren::ui::timeline
