// What the composer draws of attachments: the tray's cards of the shown draft, the encryption strip,
// the drop target over the conversation and the state of the attach button.
#pragma once

#include <string>
#include <vector>

#include "ui/labels/status_marks.h"
#include "ui/regions/control_availability.h"

namespace tovren::ui {

struct RootState;

struct AttachmentCard {
  std::string name;  // the card's text and tooltip
  std::string path;  // the draft's copy, drawn as the preview of a picture
  bool image = false;

  bool operator==(const AttachmentCard&) const = default;
};

inline constexpr const char* encryption_off_notice =
    "Encryption is off for this session because its store has no key, so nothing can be sent to this encrypted room. "
    "To turn encryption on, choose Clear cache & restart in Settings, Data & Privacy.";
inline constexpr const char* encryption_settings_rejected_notice =
    "This room's encryption settings were changed in a way that is not allowed. Messages here stay encrypted.";

struct AttachmentTraySnapshot {
  std::vector<AttachmentCard> cards;  // in draft order; a card's index is its place here
  // "Not end-to-end encrypted", "Encryption status unknown", why nothing can be sent into an
  // encrypted room, that its encryption settings were changed unsafely, or empty.
  std::string encryption_notice;
  EncryptionState encryption = EncryptionState::Encrypted;  // the strip's state while it shows
  bool drop_enabled = false;  // files dragged over the conversation are taken
  bool copying = false;       // copies for the shown draft are still being made
  ControlAvailability attach;

  bool operator==(const AttachmentTraySnapshot&) const = default;
};

AttachmentTraySnapshot build_attachment_tray(const RootState& root);

}  // namespace tovren::ui
