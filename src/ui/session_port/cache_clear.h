// The marker that has the next opening of a session's stores start with empty caches (the crypto
// store is kept).
#pragma once

#include "base/error.h"

namespace tovren::ui::port {

// Writes the "clear-cache" marker in the application data directory.
Status request_cache_clear();

}  // namespace tovren::ui::port
