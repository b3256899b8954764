// A space's room hierarchy with partial pages shown while it loads.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/channel.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

using SpacePage = std::vector<SpaceRoomSummary>;
// Applies one page on the UI thread; false when it was not applied (the root view is gone, or the
// page belongs to another session), which ends the pump.
using SpacePageHandler = std::function<bool(const SpacePage&)>;

// Loads the space's hierarchy (the loader) while handing each page that arrives on `pages` to
// `apply`, unless `skip_pages` is set (the pump); the loader's result once both have finished. When
// the pump stops early it closes `pages`, so the loader ends at its next page.
QCoro::Task<Result<SpacePage>> load_space_hierarchy(SessionPtr session, std::string space_id, Sender<SpacePage> loader_end,
                                                    Receiver<SpacePage> pages, bool skip_pages, SpacePageHandler apply);

}  // namespace tovren::matrix
