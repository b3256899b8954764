// Media of messages: the whole content of a plain or end-to-end encrypted media source (decrypted
// after its hash is checked).
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/api/media.h"
#include "mx/base/cancel.h"
#include "mx/events/events.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

// The bytes of a download. (A wrapper: std::expected<QByteArray, E> as a coroutine's value trips
// g++ 12's constraint checks.)
struct MediaBytes {
  QByteArray bytes;
};

// `cancel` stops the download (its request aborted, nothing kept): the caller that no longer
// waits for it cancels it.
QCoro::Task<Result<MediaBytes>> download_media_task(MediaSource source, ClientPtr client, mx::CancelToken cancel = {});
QCoro::Task<Result<MediaBytes>> download_media(SessionPtr session, MediaSource source, mx::CancelToken cancel = {});
// A plain picture's thumbnail, scaled by the homeserver to fit within width × height; an answer of
// more than `max_bytes` is cut off and fails.
QCoro::Task<Result<MediaBytes>> download_thumbnail(SessionPtr session, std::string mxc_uri, int width, int height,
                                                   mx::CancelToken cancel = {},
                                                   qint64 max_bytes = mx::api::default_thumbnail_max_bytes);
// An avatar as the homeserver's thumbnail within `edge` × `edge` pixels (never the whole file, which
// may be any size); an answer of more than `max_bytes` is cut off and fails. Refuses anything but
// "mxc://" references ("avatar is not an MXC URI") before any request.
QCoro::Task<Result<MediaBytes>> download_avatar(SessionPtr session, std::string avatar_url, int edge, qint64 max_bytes);

}  // namespace tovren::matrix
