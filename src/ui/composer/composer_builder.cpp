#include "ui/composer/composer_builder.h"

#include "ui/composer/composer_status.h"
#include "ui/app/root_state.h"
#include "ui/app/room_rules.h"
#include "ui/composer/attachment_tray.h"  // attachments
#include "ui/composer/attachment_actions.h"

namespace tovren::ui {

ComposerSnapshot build_composer_snapshot(const RootState& root) {
  ComposerSnapshot s;
  s.attach = not_available_yet("Adding an attachment");
  s.emoji = {};
  s.send = not_available_yet("Sending");
  s.reply_target = root.reply_target;
  s.demo = root.demo_mode;
  s.placeholder = "Message";
  s.input_enabled = composer::composer_input_allowed(root);
  if (const RoomSummary* room = root.selected_room()) {
    s.room_id = room->id;
    s.room_title = room_display_name(root, *room);
    // Sending works once a session shows a text room.
    if (root.session && effective_room_kind(root, *room) != RoomKind::Voice) s.send = ControlAvailability{};
  }
  // Attachments: the tray, the strip, the drop target and the attach button.
  s.attachments = build_attachment_tray(root);
  s.attach = s.attachments.attach;
  // Status: the main composer's conversation is the open room.
  if (const RoomSummary* room = root.selected_room()) s.typing = composer::typing_line(root, *room);
  s.status = composer::composer_status(root, s.room_id);
  return s;
}

}  // namespace tovren::ui
