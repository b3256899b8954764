// A lock that the UI's background jobs hold across their waits, taken in turn (first come, first
// served) without blocking the UI thread. Copies share one lock; the guard releases it when dropped.
#pragma once

#include "matrix/session/channel.h"

namespace tovren::ui {

using AsyncLock = matrix::AsyncMutex;

}  // namespace tovren::ui
