/*
 * Turns the push-to-talk settings and the recording state into the plain values the settings page
 * draws, with placeholder text already filled in.
 */
#include "ui/ptt/ptt_settings_snapshot.h"

#include "ui/app/root_state.h"

namespace tovren::ui {

// The position in this list is the backend's numeric value, so a new backend must keep both in
// step.
const std::vector<std::string>& ptt_backend_labels() {
  static const std::vector<std::string> labels = {"Automatic", "Direct input (evdev)", "Desktop portal", "X11 key grab"};
  return labels;
}

PttSettingsSnapshot build_ptt_settings_snapshot(const RootState& state) {
  const LiveSettings& s = state.settings;
  PttSettingsSnapshot snap;
  snap.voice_mode = static_cast<int>(s.voice_input_mode);
  for (std::size_t i = 0; i < s.push_to_talk_keys.size(); ++i) {
    PttBindingRowSnapshot row;
    row.empty = s.push_to_talk_keys[i].empty();
    row.text = row.empty ? "Press Edit Keybind" : s.push_to_talk_keys[i];
    row.recording = state.ptt.binding_recording.row == i;
    row.deletable = i >= 1;
    snap.rows.push_back(std::move(row));
  }
  snap.status = state.ptt.status_text;
  const auto backend = static_cast<std::size_t>(s.push_to_talk_backend);
  // A stored value with no label, such as 7 among four labels, is shown as 0, "Automatic", which
  // keeps the lookup below in range.
  snap.backend = static_cast<int>(backend < ptt_backend_labels().size() ? backend : 0);
  snap.backend_label = ptt_backend_labels()[static_cast<std::size_t>(snap.backend)];
  snap.release_delay_text = std::to_string(s.ptt_release_delay_ms) + " ms";
  return snap;
}

}  // namespace tovren::ui
