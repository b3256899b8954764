/*
 * Turns a stored call join failure into a notice and decides what the notice's button does. The
 * failure's serial ties the steps together: it stops a repeat notice, and it returns with the
 * click so that a late press is checked against the failure held then.
 */
#include "ui/banners/call_failure_notice.h"

#include "ui/app/root_state.h"

namespace tovren::ui {

bool follow_call_failure(BannersState& banners, const std::optional<CallError>& failure) {
  if (!failure) {
    if (!banners.reported_call_failure) return false;
    banners.reported_call_failure.reset();
    // Read before the reset, so that true is returned only when a notice was still up to take
    // down.
    const bool shown = banners.call_failure_notice.has_value();
    banners.call_failure_notice.reset();
    return shown;
  }
  // The serial is kept apart from the notice, so an unchanged failure stays reported even when its
  // notice has already been cleared.
  if (banners.reported_call_failure == failure->serial) return false;
  banners.reported_call_failure = failure->serial;
  banners.call_failure_notice =
      CallFailureNotice{failure->serial, failure->room_id, "Could not join " + failure->room_name, failure->message,
                        failure->permission_denied};
  return true;
}

CallFailureAction call_failure_action(const RootState& state, std::uint64_t serial, const std::optional<CallError>& failure) {
  if (!failure || failure->serial != serial || !state.room_by_id(failure->room_id)) return {};
  return {failure->permission_denied ? CallFailureAction::Kind::OpenPermissions : CallFailureAction::Kind::RetryJoin,
          failure->room_id};
}

void press_call_failure_action(RootUpdate& u, std::uint64_t serial) {
  u.request(effect::CallFailurePressed{serial});
}

}  // namespace tovren::ui
