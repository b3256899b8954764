/*
 * Maps an encryption state or a presence to the fixed words, icon name and colour that views draw
 * for it. The functions keep no state of their own. The texts returned are views of string
 * literals, so a caller may hold them for as long as it likes.
 */
#include "ui/labels/status_marks.h"

#include "ui/theme/theme.h"

namespace tovren::ui {

std::string_view encryption_label(EncryptionState state) {
  switch (state) {
    case EncryptionState::NotEncrypted: return "Not end-to-end encrypted";
    case EncryptionState::Encrypted: return "End-to-end encrypted";
    // Leaves the switch for the shared answer below, which a number outside the enumeration
    // reaches as well.
    case EncryptionState::Unknown: break;
  }
  return "Encryption status unknown";
}

std::optional<std::uint32_t> encryption_warning_colour(EncryptionState state) {
  switch (state) {
    case EncryptionState::Encrypted: return std::nullopt;
    case EncryptionState::NotEncrypted: return 0xF2C078;  // the same under high contrast
    case EncryptionState::Unknown: break;
  }
  // Only this grey passes through the theme; the amber above is returned as it is.
  return drawn_colour(0x949BA4);
}

std::uint32_t encryption_colour(EncryptionState state) {
  switch (state) {
    case EncryptionState::NotEncrypted: return 0xF2C078;  // the same under high contrast
    case EncryptionState::Encrypted: return 0x57C7A1;     // likewise
    case EncryptionState::Unknown: break;
  }
  return drawn_colour(0x949BA4);
}

// An unknown state shares the warning icon with an unencrypted one, so colour and tooltip have to
// tell the two apart.
std::string_view encryption_icon(EncryptionState state) { return state == EncryptionState::Encrypted ? "lock" : "warning"; }

std::string_view encryption_notice_tooltip(EncryptionState state) {
  switch (state) {
    case EncryptionState::NotEncrypted:
      return "Not end-to-end encrypted. The server handling this conversation can access its content.";
    case EncryptionState::Encrypted: return "Voice media is end-to-end encrypted for this call.";
    case EncryptionState::Unknown: break;
  }
  return "Encryption status is not available yet.";
}

EncryptionState encryption_state(std::optional<bool> encrypted) {
  // Tests whether a value is present before reading it: an optional that holds false means not
  // encrypted, not unknown.
  if (!encrypted) return EncryptionState::Unknown;
  return *encrypted ? EncryptionState::Encrypted : EncryptionState::NotEncrypted;
}

std::optional<std::uint32_t> presence_dot_colour(MemberPresence presence) {
  // The same under high contrast: the dot's meaning is its colour.
  switch (presence) {
    case MemberPresence::Online: return 0x23A559;
    case MemberPresence::Unavailable: return 0xF0B232;
    case MemberPresence::Offline: return 0x80848E;
    case MemberPresence::Unknown: break;
  }
  return std::nullopt;
}

std::string_view presence_name(MemberPresence presence) {
  switch (presence) {
    case MemberPresence::Online: return "Online";
    case MemberPresence::Unavailable: return "Away";
    case MemberPresence::Offline: return "Offline";
    case MemberPresence::Unknown: break;
  }
  return {};
}

}  // namespace tovren::ui
