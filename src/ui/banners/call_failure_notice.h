// The notice of a failed call join: put up once per failure from the call controller's stored
// error, and its single action ("Retry join" or "Room permissions").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "call/call_controller.h"
#include "ui/app/root_update.h"
#include "ui/app/state/banners_state.h"

namespace tovren::ui {

struct RootState;

inline constexpr const char* call_failure_action_id = "call-failure-action";
inline constexpr const char* retry_join_label = "Retry join";
inline constexpr const char* room_permissions_label = "Room permissions";

// Follows the controller's stored failure: a failure not put up before becomes the notice; once
// there is none, a notice put up goes. True when the notice changed.
bool follow_call_failure(BannersState& banners, const std::optional<CallError>& failure);

struct CallFailureAction {
  enum class Kind { None, OpenPermissions, RetryJoin } kind = Kind::None;
  std::string room_id;
  bool operator==(const CallFailureAction&) const = default;
};

// What pressing the action of the notice of failure `serial` does, given the failure the
// controller holds now: nothing once that failure is gone or replaced, or once its room has left
// the list.
CallFailureAction call_failure_action(const RootState& state, std::uint64_t serial, const std::optional<CallError>& failure);

// The notice's action button: acts in the step after the click, on the failure as it is then.
void press_call_failure_action(RootUpdate& u, std::uint64_t serial);

}  // namespace tovren::ui
