// Retrying the messages of a room this device could not decrypt: the room's keys are downloaded
// from the key backup, the cached events decrypted again with every key now known, and the room's
// newest page read again. A backup that cannot be reached or is not unlocked does not end the
// retry: the device's own keys may still read some, and the backup's failure is handed back.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"

namespace tovren::matrix {

struct RoomKeyRecovery {
  TimelinePage page;
  std::optional<std::string> backup_error;  // why the backup's keys could not be downloaded
};

// On the session runtime: download, decrypt again, reload the room's newest page unless
// `reload_room` is off (the caller then reads what it shows itself; the page stays empty). Each
// step is bounded by its time-out.
QCoro::Task<Result<RoomKeyRecovery>> recover_room_keys_task(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                            std::string room_id, bool reload_room = true);
// recover_room_keys_task on the session runtime ("Matrix redecryption task failed" when it cannot end).
QCoro::Task<Result<RoomKeyRecovery>> recover_room_keys(SessionPtr session, std::string room_id, bool reload_room = true);

}  // namespace tovren::matrix
