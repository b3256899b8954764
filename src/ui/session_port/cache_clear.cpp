/*
 * Passes the cache-clear request on to the Matrix layer and returns its status unchanged.
 */
#include "ui/session_port/cache_clear.h"

#include "matrix/session/store.h"

namespace tovren::ui::port {

Status request_cache_clear() { return matrix::request_cache_clear(); }

}  // namespace tovren::ui::port
