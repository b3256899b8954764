// The answer's to-device events and device changes. Encryption comes first: room keys that arrive
// in an answer decrypt its room events.
#pragma once

#include "mx/api/sync.h"
#include "mx/sync/applier.h"

namespace mx::sync::processors {

// Hands the to-device events to the crypto hooks (when installed), which say how each arrived, and
// records them in `changes`.
Status receive_to_device(api::SyncResponse& r, const ApplyOptions& options, SyncChanges& changes);

}  // namespace mx::sync::processors
