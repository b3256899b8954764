/*
 * Derives what the composer's status area says from the root state: who is typing, which
 * corrections are queued, and the notices about drafts and attachment copies. The functions only
 * read the state and return fresh values, so a result is as current as the state it was built
 * from. Corrections and copy notices follow the conversation the composer is in, either the room
 * or one thread of it.
 */
#include "ui/composer/composer_status.h"

#include <algorithm>

#include "drafts/draft_store.h"
#include "ui/composer/attachment_actions.h"
#include "ui/labels/member_names.h"
#include "ui/app/root_state.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui::composer {

namespace {

// The text between the leading at sign and the first colon; any other id as it is.
std::string local_part(const std::string& user_id) {
  if (!user_id.starts_with('@')) return user_id;
  // For "@ann:host" the colon is at 4, so the length is 3 and the result "ann". Without a colon
  // everything after the at sign is kept.
  const auto colon = user_id.find(':');
  return user_id.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
}

// A user who is missing from the member list, or listed with an empty name, is shown by the local
// part of the id.
std::string typing_user_display_name(const RoomSummary& room, const std::string& user_id) {
  for (const MemberSummary& m : room.members)
    if (m.user_id == user_id && !m.name.empty()) return room_names_of(room.members)->drawn(user_id, m.name);
  return drawn_name(local_part(user_id));
}

}  // namespace

TypingLine name_typing_users(const RoomSummary& room, const std::vector<std::string>& users) {
  // Looked up on demand, so four or more users cost no search through the members.
  auto name = [&](std::size_t i) { return typing_user_display_name(room, users[i]); };
  switch (users.size()) {
    case 0: return {};
    case 1: return {name(0), "is typing…"};
    case 2: return {name(0) + " and " + name(1), "are typing…"};
    case 3: return {name(0) + ", " + name(1) + " and " + name(2), "are typing…"};
    default: return {"Several people", "are typing…"};
  }
}

std::optional<TypingLine> typing_line(const RootState& state, const RoomSummary& room) {
  const typing::TypingState& typing = state.typing;
  // The typing list belongs to one room at a time; for any other room there is no line.
  if (typing.typing_members_room != room.id) return std::nullopt;
  std::vector<std::string> users;
  for (const std::string& user : typing.typing_members)
    if (user != state.own_user_id) users.push_back(user);
  if (users.empty()) return std::nullopt;
  // Sorting by user id keeps the wording the same whatever order the list arrives in. The order
  // can differ from that of the names shown.
  std::sort(users.begin(), users.end());  // byte order, a prefix first
  return name_typing_users(room, users);
}

std::vector<CorrectionCard> correction_cards(const RootState& state, const std::string& room_id,
                                             const std::optional<std::string>& thread_root) {
  const std::shared_ptr<DraftStore>& store = state.timeline.drafts.store;
  if (!store) return {};
  // Only this room's list is copied out of the store, under its lock.
  const std::vector<QueuedEdit> edits = store->with_state([&](const DraftArchive& drafts) {
    auto found = drafts.edits.find(room_id);
    return found == drafts.edits.end() ? std::vector<QueuedEdit>{} : found->second;
  });
  constexpr std::size_t body_limit = 160;  // characters of the corrected text a card shows
  std::vector<CorrectionCard> cards;
  for (const QueuedEdit& edit : edits) {
    // An exact match: without a thread root only corrections made outside threads pass, and with
    // one only those of that thread.
    if (edit.thread_root != thread_root) continue;
    CorrectionCard card;
    card.original_transaction_id = edit.original_transaction_id;
    // The error is tested first, so a failed correction shows its failure even when the original
    // already has an event id.
    if (!edit.error.empty()) card.state = edit.error;
    else if (edit.event_id) card.state = "Sending correction…";
    else card.state = "Correction saved. Waiting for the original message to send; retry the original if sending failed.";
    card.body = first_characters(edit.body, body_limit);
    // While a new attempt is in flight the card may still show the old error, but it offers no
    // second retry.
    card.retry = !edit.error.empty() && !edit.in_flight;
    cards.push_back(std::move(card));
  }
  return cards;
}

ComposerStatus composer_status(const RootState& state, const std::string& room_id) {
  ComposerStatus s;
  const std::optional<std::string>& thread_root = state.timeline.composer_thread_root;
  s.corrections = correction_cards(state, room_id, thread_root);
  // Copies are counted per conversation: the room's, or the thread's within it.
  const std::string conversation = composer_draft_key(room_id, thread_root);
  if (state.composer.drafts_loading) s.notice_loading = "Loading saved drafts…";
  if (attachment_copies_running(state, conversation) != 0) s.notice_copying = "Copying attachments into this draft…";
  const ComposerDrafts& drafts = state.timeline.drafts;
  if (drafts.error) {
    s.drafts_error = drafts.error;
    // An error with a store present concerns saving; without a store the drafts were never opened,
    // so loading is what can be retried.
    s.retry_label = drafts.store ? "Retry saving drafts" : "Retry loading drafts";
  }
  s.close_without_saving = state.composer.close_refused;
  return s;
}

}  // namespace tovren::ui::composer
