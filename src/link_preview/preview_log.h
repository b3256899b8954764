// The link previews' logger (target tovren::link_preview), shared by the fetch, the page reading
// and the picture checks.
#pragma once

#include "base/logging.h"

namespace tovren::link_preview {

inline auto log() { return log_target("tovren::link_preview"); }

}  // namespace tovren::link_preview
