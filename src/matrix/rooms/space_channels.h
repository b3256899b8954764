// A space's channels from the homeserver's space hierarchy, page by page (100 rooms a page, at most
// 50 pages, 30 seconds a page): after each page the whole list so far goes to the UI through a
// channel, so the sidebar fills while later pages load.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/channel.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr int hierarchy_page_limit = 100;
inline constexpr int hierarchy_max_pages = 50;
inline constexpr std::chrono::milliseconds hierarchy_page_timeout{30000};

// The list for the rooms collected so far (server order, the space itself and repeats left out,
// each room's parent the first collected room whose space-child state names it).
std::vector<SpaceRoomSummary> space_rooms_from_hierarchy(const std::string& space_id, const std::vector<nlohmann::json>& rooms);

// The bounds of one run; tests shrink them to reach the limit and time-out paths quickly.
struct HierarchyLimits {
  int page_size = hierarchy_page_limit;
  int max_pages = hierarchy_max_pages;
  std::chrono::milliseconds page_timeout = hierarchy_page_timeout;
};

QCoro::Task<Result<std::vector<SpaceRoomSummary>>> load_space_channels_task(mx::Client& client, std::string space_id,
                                                                            Sender<std::vector<SpaceRoomSummary>> progress,
                                                                            HierarchyLimits limits = {});

// The UI-side entry ("invalid space room ID" before anything starts; "Matrix space-hierarchy task failed").
QCoro::Task<Result<std::vector<SpaceRoomSummary>>> load_space_channels(SessionPtr session, std::string space_id,
                                                                       Sender<std::vector<SpaceRoomSummary>> progress);

}  // namespace tovren::matrix
