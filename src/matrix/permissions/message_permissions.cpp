/*
 * Turns a room's power levels into four yes/no answers for one user, working only from the levels
 * passed in.
 */
#include "matrix/permissions/message_permissions.h"

namespace tovren::matrix {

MessagePermissions message_permissions_for(const std::optional<mx::PowerLevels>& levels, const std::string& user_id) {
  MessagePermissions p;
  if (!levels) return p;
  p.edit = levels->can_send(user_id, "m.room.message", false);
  p.redact_own = levels->can_send(user_id, "m.room.redaction", false);
  // Both tests must hold: reaching the redact level is not enough without the right to send
  // redactions.
  p.redact_other = p.redact_own && levels->user_level(user_id) >= levels->redact;
  p.pin = levels->can_send(user_id, "m.room.pinned_events", true);
  return p;
}

}  // namespace tovren::matrix
