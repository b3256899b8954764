// What the push-to-talk block of the Voice & Video settings page draws: the input mode, the
// binding rows with the one being recorded, the backend status and choice, and the release delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovren::ui {

struct PttBindingRowSnapshot {
  std::string text;  // "Press Edit Keybind" when the row is still empty
  bool empty = false;
  bool recording = false;
  bool deletable = false;  // every row but the first
  bool operator==(const PttBindingRowSnapshot&) const = default;
};

struct PttSettingsSnapshot {
  int voice_mode = 0;  // 0 push-to-talk, 1 voice activity, 2 continuous
  std::vector<PttBindingRowSnapshot> rows;
  std::string status;
  int backend = 0;
  std::string backend_label;
  std::string release_delay_text;  // "250 ms"
  bool operator==(const PttSettingsSnapshot&) const = default;
};

struct RootState;
PttSettingsSnapshot build_ptt_settings_snapshot(const RootState& state);

// The backend menu's labels, in the order of their values.
const std::vector<std::string>& ptt_backend_labels();

}  // namespace tovren::ui
