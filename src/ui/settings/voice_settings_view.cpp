/*
 * Stands between the page and the root: it holds the latest snapshot, hands its parts out as Qt
 * values, and turns the page's actions into root updates through run. Volume steps leave as a
 * signal instead, and a device retry uses both ways. The sliders come in separately as pointers
 * and are not part of the snapshot. Numbers sent by the page are checked against their range
 * before they select anything.
 */
#include "ui/settings/voice_settings_view.h"

#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/controls/message_picture_item.h"
#include "ui/pickers/menu_entry_item.h"
#include "ui/settings/camera_devices.h"
#include "ui/settings/media_devices.h"
#include "ui/settings/settings_handlers.h"
#include "ui/settings/voice_activity.h"

namespace tovren::ui {

namespace {
// The position is the meaning: it must match the order in which the builder fills the processing
// array and the VoiceProcessing values that setProcessing casts to. Moving one label alone would
// put it on another switch.
constexpr const char* processing_labels[] = {"Echo cancellation", "Noise suppression", "Automatic gain control"};
}

VoiceSettingsView::VoiceSettingsView(QObject* parent) : RegionView(parent) {}

bool VoiceSettingsView::set_snapshot(VoiceSettingsSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const VoiceSettingsSnapshot&) {});
}

void VoiceSettingsView::set_volume_sliders(SliderState* input, SliderState* output) {
  input_volume_ = input;
  output_volume_ = output;
}

void VoiceSettingsView::set_voice_activity_sliders(SliderState* hold, SliderState* silence, SliderState* activation) {
  voice_hold_ = hold;
  silence_threshold_ = silence;
  activation_threshold_ = activation;
}

VoiceActivityItem VoiceSettingsView::voice_activity() const {
  const VoiceActivitySnapshot& va = snapshot_.voice_activity;
  // Filled by position, so the order here must follow the fields of VoiceActivityItem; two swapped
  // texts or numbers could still compile.
  return {va.shown, QString::fromStdString(va.hold_text), QString::fromStdString(va.silence_text),
          QString::fromStdString(va.threshold_text), va.level, va.silence, va.activation, va.transmitting};
}

QVariantList VoiceSettingsView::people() const {
  QVariantList rows;
  for (const ParticipantVolumeSnapshot& p : snapshot_.people)
    rows.push_back(QVariant::fromValue(CallPersonItem{QString::fromStdString(p.user_id), QString::fromStdString(p.text), p.percent}));
  return rows;
}

void VoiceSettingsView::stepParticipantVolume(const QString& userId, int step) {
  // Any other step, 0 or 5 for instance, is dropped without a signal.
  if (step != -10 && step != 10) return;
  // The volumes live with the call's other readings in the root, which sets them in the call.
  emit participantVolumeStepRequested(userId, step);
}

SliderState* VoiceSettingsView::input_volume() const { return input_volume_; }
SliderState* VoiceSettingsView::output_volume() const { return output_volume_; }

DeviceChooserItem VoiceSettingsView::chooser(const DeviceChooserSnapshot& c) {
  return {c.kind, QString::fromStdString(c.label), QString::fromStdString(c.text), c.refreshing, c.enabled,
          menu_entry_items(c.entries)};
}

QVariantList VoiceSettingsView::processing() const {
  QVariantList rows;
  // The bound is the size of both the labels and the snapshot's array, and the row's number is
  // what setProcessing takes back.
  for (int i = 0; i < 3; ++i)
    rows.push_back(QVariant::fromValue(
        ProcessingItem{i, QString::fromLatin1(processing_labels[i]), snapshot_.processing[static_cast<std::size_t>(i)]}));
  return rows;
}

void VoiceSettingsView::chooseDevice(int kind, int index) {
  if (kind < 0 || kind > 2) return;
  const DeviceChooserSnapshot& c = kind == 0 ? snapshot_.microphone : kind == 1 ? snapshot_.speaker : snapshot_.camera;
  // An empty list refuses every index, 0 included. The sign is tested before the cast, which would
  // turn -1 into a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= c.entries.size()) return;
  // The choice is copied out of the snapshot now, so the update does not depend on the entries
  // still being there or in the same order when it runs.
  run([kind, choice = c.entries[static_cast<std::size_t>(index)].value](RootUpdate& u) {
    // Cameras have their own path; only 0 and 1 reach the cast, so AudioDeviceKind must number the
    // microphone and the speaker that way.
    if (kind == 2) settings::choose_camera(u, choice);
    else settings::choose_media_device(u, static_cast<settings::AudioDeviceKind>(kind), choice);
  });
}

QVariant VoiceSettingsView::preview_frame() const { return message_picture_variant(snapshot_.preview_frame); }

void VoiceSettingsView::toggleCameraPreview() {
  // No direction is passed, so whether this starts or stops the preview does not hang on the
  // button text last drawn.
  run([](RootUpdate& u) { settings::toggle_camera_preview(u); });
}

void VoiceSettingsView::setProcessing(int index, bool on) {
  if (index < 0 || index > 2) return;
  run([index, on](RootUpdate& u) {
    // Asks the state inside the update rather than the snapshot, which may date from before a
    // device change began.
    if (u.state.media_change_in_progress) return;
    settings::set_voice_processing(u, static_cast<settings::VoiceProcessing>(index), on);
  });
}

void VoiceSettingsView::toggleMicrophoneTest() {
  run([](RootUpdate& u) { settings::toggle_microphone_test(u); });
}

void VoiceSettingsView::refreshDevices() {
  run([](RootUpdate& u) { settings::refresh_media_devices(u); });
}

void VoiceSettingsView::retryAudioDevices() {
  // The outcome is not looked at here, so the signal below goes out even if this update changed
  // nothing.
  run([](RootUpdate& u) { settings::retry_audio_devices(u); });
  // The call side opens the saved devices again, also where the choice did not change.
  emit audioDevicesRetryRequested();
}

}  // namespace tovren::ui
