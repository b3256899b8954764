// A room's picture: the image is uploaded to the media repository and named by the room's
// "m.room.avatar" state event.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

// The new "mxc://" URI. A room the account has not joined is refused first ("room is not joined").
QCoro::Task<Result<std::string>> set_room_avatar_task(ClientPtr client, std::string room_id, std::string mime_type, QByteArray bytes);
// "Matrix room avatar task failed".
QCoro::Task<Result<std::string>> set_room_avatar(SessionPtr session, std::string room_id, std::string mime_type, QByteArray bytes);

// Sends "m.room.avatar" without a picture; the image it named stays in the media repository.
QCoro::Task<Status> remove_room_avatar_task(ClientPtr client, std::string room_id);
// "Matrix room avatar task failed".
QCoro::Task<Status> remove_room_avatar(SessionPtr session, std::string room_id);

}  // namespace tovren::matrix
