// What the message list's own controls ask of the root: back to the newest message, the settings
// page where this device's encryption is set up, and the texts of the notice about messages this
// device cannot read. Handlers on the update step; tests call them on a plain RootState.
#pragma once

#include <cstdint>
#include <string>

#include "ui/root/root_update.h"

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

}  // namespace tovren::ui::timeline
