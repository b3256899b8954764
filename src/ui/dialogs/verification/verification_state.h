// The verification the main window follows: the flow's other side and id, the stage its dialog
// shows, the dialog's status line and the flows that ended (a request with one of their ids is not
// shown again).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tovren::ui {

struct SasEmoji {
  std::string symbol;
  std::string description;
  bool operator==(const SasEmoji&) const = default;
};

namespace verification_stage {
struct Requested {
  bool outgoing = false;  // this device sent the request
  bool operator==(const Requested&) const = default;
};
struct Accepted {
  bool operator==(const Accepted&) const = default;
};
struct Starting {
  bool operator==(const Starting&) const = default;
};
struct Emojis {
  std::vector<SasEmoji> emojis;
  bool operator==(const Emojis&) const = default;
};
struct Verified {
  bool operator==(const Verified&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
}  // namespace verification_stage

using VerificationView = std::variant<verification_stage::Requested, verification_stage::Accepted, verification_stage::Starting,
                                      verification_stage::Emojis, verification_stage::Verified, verification_stage::Cancelled>;

inline bool is_terminal(const VerificationView& view) {
  return std::holds_alternative<verification_stage::Verified>(view) || std::holds_alternative<verification_stage::Cancelled>(view);
}

struct VerificationState {
  std::optional<std::string> verification_user_id;
  std::optional<std::string> verification_flow_id;
  std::optional<VerificationView> verification_view;
  std::string verification_message;
  std::set<std::string> closed_verification_flows;
  // Raised by every request from this device and by closing the dialog, so the result of a request
  // the user gave up on is told apart.
  std::uint64_t request_generation = 0;
  // A cancellation of the followed flow is on its way; the dialog closes once it went through.
  bool cancelling = false;
};

}  // namespace tovren::ui
