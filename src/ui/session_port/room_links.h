// The session port's side of Matrix links: the room an alias names, asked of the homeserver's
// room directory, and the name and picture of a linked person, asked of their profile.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// The room id of "#alias:server"; the generation is the link's, handed back with the answer.
QCoro::Task<Outcome<Result<std::string>>> resolve_room_alias(SessionHandle session, std::uint64_t generation, std::string alias);

// A linked person as the profile card shows them: the profile's display name (the user id when it
// has none) and picture, level 0, joined, presence unknown.
struct LinkedProfile {
  std::string user_id;
  Result<MemberSummary> member;
};
QCoro::Task<Outcome<LinkedProfile>> load_user_profile(SessionHandle session, std::string user_id);

}  // namespace tovren::ui::port
