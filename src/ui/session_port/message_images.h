// The session port's side of message pictures: a picture of a message (its thumbnail or its file),
// from the account's media cache when a file there is a picture, else downloaded through the
// session (the authenticated media path with the access token), checked to be a picture within the
// pixel limit and kept as a file of the cache, so the row draws it from that file.
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <string>

#include "error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// "<account folder>/images": the folder of message pictures, one file per media reference.
std::filesystem::path message_images_dir(const std::filesystem::path& account_dir);

// The cache file of a plain media source's picture. Refused before any request: a reference that is
// not a well-formed "mxc://" reference ("image is not an MXC URI"), an encrypted source (its
// decrypted picture is never written to disk), and an account without a disk cache.
QCoro::Task<Outcome<Result<std::filesystem::path>>> fetch_message_image(SessionHandle session, MediaSource source);

}  // namespace tovren::ui::port
