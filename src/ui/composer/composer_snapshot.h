// What the composer under the open conversation draws: its room, its buttons and the reply bar.
#pragma once

#include <optional>
#include <string>

#include "ui/composer/composer_status.h"
#include "ui/regions/control_availability.h"
#include "ui/composer/attachment_tray.h"  // attachments
#include "ui/app/state/timeline_records.h"  // the reply target

namespace tovren::ui {

struct ComposerSnapshot {
  std::string room_id;
  std::string room_title;
  std::string placeholder;  // of the text field: a channel's names it, a direct chat's does not
  bool demo = false;        // the demo workspace sends nothing, so the send button never lights
  // The text field takes typing only while the drafts store is open (the demo keeps none and types
  // anyway), no account transition runs and the window is not closing.
  bool input_enabled = true;
  // The composer's buttons, until attaching, the emoji picker and sending reach the window.
  ControlAvailability attach, emoji, send;
  std::optional<ReplyTarget> reply_target;
  // Attachments: the tray, the encryption strip and the drop target.
  AttachmentTraySnapshot attachments;
  // Status: the typing line over the composer and the notices of its status area.
  std::optional<composer::TypingLine> typing;
  composer::ComposerStatus status;

  bool operator==(const ComposerSnapshot&) const = default;
};

}  // namespace tovren::ui
