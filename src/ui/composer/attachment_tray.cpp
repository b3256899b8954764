#include "ui/composer/attachment_tray.h"

#include "ui/composer/attachment_actions.h"
#include "ui/app/overlay_layers.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

AttachmentTraySnapshot build_attachment_tray(const RootState& root) {
  AttachmentTraySnapshot s;
  for (const PendingAttachment& a : composer::active_attachments(root)) s.cards.push_back({a.name, a.path.string(), a.image});
  if (const RoomSummary* room = root.selected_room()) {
    if (!room->encrypted) s.encryption = EncryptionState::NotEncrypted;
  } else if (root.selected_room_id) {
    s.encryption = EncryptionState::Unknown;
  }
  if (s.encryption != EncryptionState::Encrypted) s.encryption_notice = std::string(encryption_label(s.encryption));
  // An encrypted room the session cannot encrypt for, or whose settings were changed unsafely: the
  // strip says so in words instead of the state's label.
  else if (root.selected_room() && root.encryption_off) s.encryption_notice = encryption_off_notice;
  else if (const RoomSummary* room = root.selected_room(); room && room->encryption_settings_rejected)
    s.encryption_notice = encryption_settings_rejected_notice;
  const std::optional<std::string> key = composer::active_conversation(root);
  const bool allowed = composer::attaching_allowed(root) && root.session && key;
  s.drop_enabled = allowed && !topmost_overlay_layer(root.layers);
  s.copying = key && composer::attachment_copies_running(root, *key) > 0;
  if (root.demo_mode) s.attach = not_available_yet("Adding an attachment");  // the demo keeps no drafts
  else if (!allowed) s.attach = {false, root.timeline.drafts.store ? "Open a conversation to add files" : "Wait for saved drafts to load before adding files"};
  return s;
}

}  // namespace tovren::ui
