// What the message list's own controls ask of the root: back to the newest message, the settings
// page where this device's encryption is set up, and the texts of the notice about messages this
// device cannot read. Handlers on the update step; tests call them on a plain RootState.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/room_key_recovery.h"

namespace tovren::ui::timeline {

inline constexpr const char* jump_to_latest_label = "Jump to present";
inline constexpr const char* jump_to_latest_accessible = "Return to latest messages";
inline constexpr const char* retry_decryption_label = "Retry decryption";
inline constexpr const char* checking_keys_label = "Checking keys…";
inline constexpr const char* encryption_settings_label = "Encryption settings";
inline constexpr const char* loading_messages_text = "Loading messages…";

// "1 encrypted message is unavailable on this device", "2 encrypted messages are ...".
std::string undecryptable_notice_title(std::uint64_t count);
// What the user can do about them: retry when this device is verified, else verify or unlock.
std::string undecryptable_notice_explanation(bool device_verified);

// "Jump to present" in the open conversation: the list is asked to take its newest row, and the
// conversation counts as read at its end.
void jump_to_latest(RootUpdate& u);
// "Encryption settings" under the notice: the settings page takes the main view.
void open_encryption_settings(RootUpdate& u);
// "Edit Channel" at the start of the open conversation: its room settings, as the row menu's
// "Room Settings" opens them. Nothing when no room is open.
void edit_room_settings(RootUpdate& u);

// "Retry decryption": the open conversation's keys from the backup, its events decrypted again and
// its newest page read again. One retry at a time; nothing without a session or an open room.
inline constexpr const char* key_recovery_started_text =
    "Checking available keys and downloading this room’s backup…";
inline constexpr const char* key_recovery_failed_prefix = "Could not retry decryption: ";
inline constexpr const char* still_need_keys_text =
    " These messages still need keys after checking the backup. On the device that can read them, open Account "
    "settings and upload its keys.";

// What a retry asked for: the room, the thread open beside it, the conversation's generation (the
// thread pane's, renewed by every switch of room and every thread opened or closed) and the
// messages of the retried conversation still sealed when it started.
struct KeyRecoveryRequest {
  std::string room_id;
  std::set<std::string> requested;
  std::optional<std::string> thread_root;
  std::uint64_t conversation_generation = 0;
  bool operator==(const KeyRecoveryRequest&) const = default;
};

// What a retry started now captures of the selected room (none without one).
std::optional<KeyRecoveryRequest> key_recovery_request(const RootState& state);
// "Retry decryption": retries the open thread when one is open beside the room, else the room.
void retry_decryption(RootUpdate& u);
// The retry's outcome: the running flag ends; for the conversation it ran for (still shown) the
// sentence of what it read, and the reloaded page in the thread pane or the conversation.
void apply_key_recovery(RootUpdate& u, const KeyRecoveryRequest& request, Result<RecoveredPage> outcome);
// "Recovered R of N messages. S still unavailable." and what the user can do next.
std::string key_recovery_sentence(std::size_t readable, std::size_t requested, std::uint64_t still,
                                  const std::optional<std::string>& backup_error);

}  // namespace tovren::ui::timeline
