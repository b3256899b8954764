// The session port's side of message pictures: a picture of a message (its thumbnail or its file),
// from the account's media cache when a file there is a picture, else downloaded through the
// session (the authenticated media path with the access token), checked to be a picture within the
// pixel limit and kept as a file of the cache, so the row draws it from that file. An encrypted
// picture is decrypted with its key and kept in memory only: its clear bytes never reach the disk.
#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

#include "base/error.h"
#include "mx/base/cancel.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// "<account folder>/images": the folder of message pictures, one file per media reference.
std::filesystem::path message_images_dir(const std::filesystem::path& account_dir);

// Decrypted pictures are fitted into this box (never enlarged): the largest tile at twice its size.
inline constexpr int message_picture_max_width = 840;
inline constexpr int message_picture_max_height = 640;

// One of the two: the cache file of a plain picture, or the decrypted picture.
struct MessageImageFetch {
  std::filesystem::path path;
  std::shared_ptr<const QImage> picture;
};

// The size the homeserver scales a picture's thumbnail to fit: the largest tile at twice its size.
inline constexpr int message_thumbnail_width = message_picture_max_width;
inline constexpr int message_thumbnail_height = message_picture_max_height;

// The name of a plain picture's file in the cache folder: the media's, or the homeserver's thumbnail's
// (a file of its own, never taken for the media).
std::string message_image_cache_key(const std::string& mxc_uri, bool server_thumbnail);

// Held by the one waiting for a picture (the image viewer): when its last copy is dropped, the
// fetch it asked for is cancelled, and the download stops unless another caller still waits.
class FetchCancel {
 public:
  FetchCancel() : holder_(std::make_shared<Holder>()) {}
  [[nodiscard]] mx::CancelToken token() const { return holder_->token; }

 private:
  struct Holder {
    mx::CancelToken token;
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { token.cancel(); }
  };
  std::shared_ptr<Holder> holder_;
};

// A message's picture: with `server_thumbnail`, a plain picture's thumbnail that the homeserver
// scales to the size above (its media itself when the homeserver gives none). Callers that ask
// for the same picture while its fetch runs share that one download; it is cancelled once every
// caller has cancelled its `cancel`. Refused before any request: a reference that is not a
// well-formed "mxc://" reference ("image is not an MXC URI"), and a plain source for an account
// without a disk cache.
QCoro::Task<Outcome<Result<MessageImageFetch>>> fetch_message_image(SessionHandle session, MediaSource source,
                                                                    bool server_thumbnail = false, mx::CancelToken cancel = {});

}  // namespace tovren::ui::port
