// The signed-in user's own profile: reading the display name, avatar and presence when a session
// becomes active, changing the display name, and uploading a new avatar. Each entry spawns its body
// on the session runtime (matrix_task.h) and fails with its own text when the body does not complete.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

#include <QByteArray>

#include "base/error.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

struct OwnProfile {
  std::string user_id;  // empty when the client has none
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;  // "mxc://" URI
  MemberPresence presence = MemberPresence::Online;
  bool operator==(const OwnProfile&) const = default;
};

// A MIME type split into its top-level type and subtype ("image", "png").
struct MimeType {
  std::string type;
  std::string subtype;
  [[nodiscard]] std::string text() const { return type + "/" + subtype; }
};

// Reads the profile from the homeserver and the user's presence from the session's map (Online when
// the map has no entry).
QCoro::Task<Result<OwnProfile>> load_own_profile_task(ClientPtr client, std::shared_ptr<InboxMap<MemberPresence>> presence);
// "Matrix profile task failed". The root view drops a failure silently and applies a profile only
// while `session` is still its current one.
QCoro::Task<Result<OwnProfile>> load_own_profile(SessionPtr session);

// Sets the display name with white space removed at both ends.
QCoro::Task<Status> set_display_name_task(ClientPtr client, std::string name);
// "Matrix display name task failed".
QCoro::Task<Status> set_display_name(SessionPtr session, std::string name);

// Uploads the image and makes it the avatar; the new "mxc://" URI.
QCoro::Task<Result<std::string>> upload_own_avatar_task(ClientPtr client, MimeType type, QByteArray bytes);
// "profile picture must be an image" for any other type (nothing is uploaded);
// "Matrix avatar upload task failed".
QCoro::Task<Result<std::string>> upload_own_avatar(SessionPtr session, MimeType type, QByteArray bytes);

}  // namespace tovren::matrix
