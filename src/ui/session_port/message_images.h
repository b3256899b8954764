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

// A message's picture. Refused before any request: a reference that is not a well-formed "mxc://"
// reference ("image is not an MXC URI"), and a plain source for an account without a disk cache.
QCoro::Task<Outcome<Result<MessageImageFetch>>> fetch_message_image(SessionHandle session, MediaSource source);

}  // namespace tovren::ui::port
