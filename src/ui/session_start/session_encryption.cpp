/*
 * Requests the encryption status of the root's session and stores it on arrival; without a
 * session, or on failure, the state stays as it was.
 */
#include "ui/session_start/session_encryption.h"

namespace tovren::ui {

void start_loading_encryption_status(RootUpdate& update) {
  if (!update.state.session) return;
  // The capture copies the handle, so the request keeps its session.
  update.start("load_encryption_status", [session = update.state.session] { return load_encryption_status(session); },
               [](RootUpdate& next, Result<EncryptionStatus>&& status, std::uint64_t) {
                 apply_loaded_encryption_status(next, std::move(status));
               });
}

void apply_loaded_encryption_status(RootUpdate& update, Result<EncryptionStatus> status) {
  if (!update.state.session || !status) return;
  update.state.encryption_status = std::move(*status);
}

}  // namespace tovren::ui
