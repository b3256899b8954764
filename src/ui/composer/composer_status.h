// The composer's status: the typing line over it (who else is typing in its room) and its status
// area: a card per queued correction of the conversation (with a retry once it failed), saved
// drafts loading, attachments copying, a failed load or save of the drafts file with the action
// that recovers, and closing without saving after a refused close.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovren {
struct RoomSummary;
}

namespace tovren::ui {

struct RootState;

namespace composer {

struct TypingLine {
  std::string names;   // drawn in bold
  std::string suffix;  // "is typing…" or "are typing…"
  bool operator==(const TypingLine&) const = default;
};

// The others typing in `room` (never the signed-in user), ordered by user id; none when nobody is.
std::optional<TypingLine> typing_line(const RootState& state, const RoomSummary& room);
// The texts of the line for these user ids, already sorted (display names where the room has them).
TypingLine name_typing_users(const RoomSummary& room, const std::vector<std::string>& users);

// One queued correction of a sent message, as its card in the status area shows it.
struct CorrectionCard {
  std::string original_transaction_id;  // of the message corrected; names the card's retry
  std::string state;                    // the failure, "Sending correction…", or why it waits
  std::string body;                     // the start of the corrected text
  bool retry = false;                   // failed and not being sent: "Retry correction" is offered
  bool operator==(const CorrectionCard&) const = default;
};

// The cards of the corrections queued for `room_id` whose thread is `thread_root` (none for the
// room's own timeline), in queue order; none without a drafts store.
std::vector<CorrectionCard> correction_cards(const RootState& state, const std::string& room_id,
                                             const std::optional<std::string>& thread_root);

struct ComposerStatus {
  std::vector<CorrectionCard> corrections;
  std::optional<std::string> notice_loading;  // "Loading saved drafts…"
  std::optional<std::string> notice_copying;  // "Copying attachments into this draft…"
  std::optional<std::string> drafts_error;
  std::string retry_label;      // of "retry-draft-storage", with the error
  bool close_without_saving = false;
  bool operator==(const ComposerStatus&) const = default;
};

// `room_id`: the composer's room; the conversation is that room's timeline, or the thread whose
// composer is in the main slot.
ComposerStatus composer_status(const RootState& state, const std::string& room_id);

}  // namespace composer
}  // namespace tovren::ui
