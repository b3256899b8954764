// Retrying the open conversation's unreadable messages: keys from the backup, the cached events
// decrypted again, the conversation read again: the open thread's replies, else the room's newest page.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/session_port/session_port.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui {

struct RecoveredPage {
  RoomPage page;
  std::optional<std::string> backup_error;  // why the backup's keys could not be downloaded
  bool operator==(const RecoveredPage&) const = default;
};

QCoro::Task<Outcome<Result<RecoveredPage>>> recover_room_keys(SessionHandle session, std::string room_id,
                                                              std::optional<std::string> thread_root = std::nullopt);

}  // namespace tovren::ui
