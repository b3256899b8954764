/*
 * Performs one poll of the followed flow, and once it is verified also loads the devices and
 * encryption status. The root may go or the session change during a co_await, so both are tested
 * again afterwards.
 */
#include "ui/dialogs/verification/verification_poll.h"

#include "ui/dialogs/verification/verification_handlers.h"
#include "ui/app/root_state.h"

namespace tovren::ui::verification {

QCoro::Task<void> poll_verification(RootLink root, SessionHandle session) {
  if (!root || root.state().session != session) co_return;
  auto flow = active_verification_flow(root.state());
  if (!flow) co_return;
  const auto [user_id, flow_id] = *flow;
  auto read = co_await port::verification_progress(session, user_id, flow_id);
  if (!root || root.state().session != session) co_return;
  bool verified = false;
  root.update([&](RootUpdate& u) {
    if (read.value) verified = apply_verification_progress(u, session, user_id, flow_id, *read.value);
    else apply_verification_check_error(u, session, user_id, flow_id, read.value.error());
  });
  // A verified flow is no longer active for later polls, so the overview load below is not
  // repeated by them.
  if (!verified) co_return;
  auto overview = co_await port::load_security_overview(session);
  if (!root || root.state().session != session) co_return;
  root.update([&](RootUpdate& u) { apply_verified_device_state(u, session, user_id, flow_id, std::move(overview.value)); });
}

}  // namespace tovren::ui::verification
