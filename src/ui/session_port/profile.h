// The session side of the own profile: the signed-in user's display name, avatar and presence,
// read once a session becomes the window's.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct OwnProfile {
  std::string user_id;
  std::optional<std::string> display_name;  // none when the user has not set one
  std::optional<std::string> avatar_url;    // "mxc://" URI
  MemberPresence presence = MemberPresence::Online;
  bool operator==(const OwnProfile&) const = default;
};

// Reads the profile from the homeserver ("Matrix profile task failed" when it does not complete).
QCoro::Task<Outcome<Result<OwnProfile>>> load_own_profile(SessionHandle session);

// Sets the own display name, white space removed at both ends ("Matrix display name task failed"
// when it does not complete).
QCoro::Task<Outcome<Status>> set_display_name(SessionHandle session, std::string name);

}  // namespace tovren::ui::port
