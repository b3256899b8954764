// The small status marks several views draw beside a conversation or a person: whether a
// conversation is end-to-end encrypted (the channel icon's box, its tooltip and the warning mark laid
// over it) and a member's presence (the dot at an avatar's lower right corner).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/records.h"

namespace tovren::ui {

// Numbered as the sidebar's row records number it.
enum class EncryptionState : std::uint8_t { NotEncrypted = 0, Encrypted = 1, Unknown = 2 };

// "End-to-end encrypted", "Not end-to-end encrypted" or "Encryption status unknown": the channel
// icon box's accessible name and tooltip.
std::string_view encryption_label(EncryptionState state);
// The warning mark over a channel icon: none for an encrypted conversation; amber when it is not
// encrypted, grey when its state is not known (as drawn under the contrast setting).
std::optional<std::uint32_t> encryption_warning_colour(EncryptionState state);

// The encryption notice of the composer and the call panel: its text colour and icon colour (the
// same under high contrast except for an unknown state), its icon's name and its tooltip.
std::uint32_t encryption_colour(EncryptionState state);
std::string_view encryption_icon(EncryptionState state);
std::string_view encryption_notice_tooltip(EncryptionState state);
// The state of a conversation or a call whose encryption may not be known yet.
EncryptionState encryption_state(std::optional<bool> encrypted);

// The presence dot's colour; none for an unknown presence, which draws no dot.
std::optional<std::uint32_t> presence_dot_colour(MemberPresence presence);
// What the dot says in words ("Online", "Away", "Offline"); empty for an unknown presence.
std::string_view presence_name(MemberPresence presence);

}  // namespace tovren::ui
