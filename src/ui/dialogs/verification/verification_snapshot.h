// What the verification dialog draws: its stage text and controls, the emoji to compare and the
// status line.
#pragma once

#include <string>
#include <vector>

#include "ui/app/state/dialogs_state.h"

namespace tovren::ui {

struct VerificationSnapshot {
  enum class Tone { Plain, Success, Failure };
  bool open = false;
  bool closing = false;
  std::string stage_text;
  Tone tone = Tone::Plain;
  bool accept_shown = false;   // "Accept": a request from the other device
  bool compare_shown = false;  // the emoji grid with "They match" and "They don't match"
  std::vector<SasEmoji> emojis;
  std::string message;         // empty: no line
  std::string footer_label;    // "Cancel", "Okay" or "Close"
  bool actions_enabled = true; // off while a cancellation is on its way

  bool operator==(const VerificationSnapshot&) const = default;
};

struct RootState;
VerificationSnapshot build_verification_snapshot(const RootState& root);

}  // namespace tovren::ui
