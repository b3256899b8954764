// The composer's status: the typing line over it (who else is typing in its room) and the notices
// of its status area (saved drafts loading, attachments copying, a failed load or save of the
// drafts file with the action that recovers, and closing without saving after a refused close).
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

struct ComposerStatus {
  std::optional<std::string> notice_loading;  // "Loading saved drafts…"
  std::optional<std::string> notice_copying;  // "Copying attachments into this draft…"
  std::optional<std::string> drafts_error;
  std::string retry_label;      // of "retry-draft-storage", with the error
  bool close_without_saving = false;
  bool operator==(const ComposerStatus&) const = default;
};

// `conversation`: the composer's conversation key.
ComposerStatus composer_status(const RootState& state, const std::string& conversation);

}  // namespace composer
}  // namespace tovren::ui
