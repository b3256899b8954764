// The thread browser's and thread pane's snapshot, from the root state and the time `now_ms`.
#pragma once

#include <cstdint>
#include <string>

#include "ui/threads/threads_snapshot.h"

namespace tovren::ui {

struct RootState;

// `filter` is the browser's filter text as typed.
ThreadsSnapshot build_threads_snapshot(const RootState& root, const std::string& filter, std::int64_t now_ms);

}  // namespace tovren::ui
