// The session port's side of media: an avatar picture of the session's account, from its file in
// the media cache when that decodes, else downloaded through the session (the authenticated media
// path with the access token) and kept as that file.
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/media_cache/avatar_image.h"
#include "ui/media_cache/avatar_files.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct AvatarFetch {
  std::filesystem::path path;  // the cache file; empty without a disk cache
  avatar::AvatarHandle image;
};

// The account's folder of the media cache; none without a session, an account id or a disk cache.
std::optional<std::filesystem::path> session_media_dir(const SessionHandle& session);

// One avatar: the cache file first, then the homeserver. A reference that is not a well-formed
// "mxc://" reference is refused before any request ("avatar is not an MXC URI").
QCoro::Task<Outcome<Result<AvatarFetch>>> fetch_avatar(SessionHandle session, std::string reference);

// The pictures the account's cache files hold for these references, read on the session's pool in
// one job and handed back together; a reference without a usable file is left out (never fetched here).
QCoro::Task<Outcome<std::vector<media_cache::LoadedAvatar>>> load_cached_avatars(SessionHandle session,
                                                                                 std::vector<std::string> references);

}  // namespace tovren::ui::port
