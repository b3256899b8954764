// The session port's side of saving media to a file the user chose, and of the edited profile or
// room picture: the copy and the write run on the session's pool, the download and the upload on
// its runtime.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct SavedFile {
  std::filesystem::path destination;
};

// Copies `cached` when it is a regular file, else downloads `source` (decrypted when encrypted) and
// writes its bytes; both through a temporary file beside `destination` and one rename, so a failure
// never leaves a partial file under the chosen name. `existing` says whether a file found at the
// destination may be replaced (only one the user chose in the prompt).
QCoro::Task<Outcome<Result<SavedFile>>> save_media_file(SessionHandle session, std::optional<std::filesystem::path> cached,
                                                        std::optional<MediaSource> source, std::filesystem::path destination,
                                                        ExistingFile existing);

// How long an upload of an edited picture may take before it ends with "Upload timed out".
inline constexpr std::chrono::seconds picture_upload_limit{120};
std::chrono::milliseconds& picture_upload_timeout();  // tests shorten it

// Uploads the PNG and makes it the own avatar ("Matrix avatar upload task failed"); the new URI.
QCoro::Task<Outcome<Result<std::string>>> upload_profile_picture(SessionHandle session, QByteArray png);
// Uploads the PNG and sets it as the room's "m.room.avatar" ("Matrix room avatar task failed").
QCoro::Task<Outcome<Result<std::string>>> set_room_avatar(SessionHandle session, std::string room_id, QByteArray png);

}  // namespace tovren::ui::port
