/*
 * Gives QML the push-to-talk settings as properties and passes its calls on to the push-to-talk
 * handlers. Reads come from the last snapshot set. Each invokable checks its numbers first and
 * then changes state through `run` with a `RootUpdate`, so the view itself never edits the
 * snapshot in answer to a click.
 */
#include "ui/ptt/ptt_settings_view.h"

#include "ui/ptt/ptt_handlers.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

PttSettingsView::PttSettingsView(QObject* parent) : RegionView(parent) {}

bool PttSettingsView::set_snapshot(PttSettingsSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const PttSettingsSnapshot&) {});
}

QVariantList PttSettingsView::bindings() const {
  QVariantList rows;
  for (const auto& r : snapshot_.rows)
    rows.push_back(QVariant::fromValue(PttBindingItem{QString::fromStdString(r.text), r.empty, r.recording, r.deletable}));
  return rows;
}

QStringList PttSettingsView::backend_labels() const {
  QStringList labels;
  for (const auto& l : ptt_backend_labels()) labels.push_back(QString::fromStdString(l));
  return labels;
}

SliderState* PttSettingsView::release_delay() const { return release_delay_; }

void PttSettingsView::chooseVoiceMode(VoiceMode mode) {
  // The number is cast straight to `VoiceInputMode`, so only 0 to 2 may pass.
  if (mode < VoiceMode::PushToTalk || mode > VoiceMode::Continuous) return;
  run([mode](RootUpdate& u) { ptt::choose_voice_mode(u, static_cast<VoiceInputMode>(mode)); });
}

void PttSettingsView::addBinding() {
  run([](RootUpdate& u) { ptt::add_push_to_talk_binding(u); });
}

void PttSettingsView::toggleRecording(int row) {
  // A negative row must stop here: -1 cast to `std::size_t` would become a huge index.
  if (row >= 0) run([row](RootUpdate& u) { ptt::toggle_ptt_recording(u, static_cast<std::size_t>(row)); });
}

void PttSettingsView::deleteBinding(int row) {
  if (row >= 0) run([row](RootUpdate& u) { ptt::delete_push_to_talk_binding(u, static_cast<std::size_t>(row)); });
}

void PttSettingsView::recordMouseButton(int row, int button) {
  // A button without a binding token records nothing. The token is copied into the lambda, so it
  // doesn't depend on this local.
  auto token = ptt::mouse_binding_token(button);
  if (row >= 0 && token)
    run([row, token = *token](RootUpdate& u) { ptt::record_ptt_mouse_button(u, static_cast<std::size_t>(row), token); });
}

void PttSettingsView::chooseBackend(int backend) {
  // The bounds follow the four backend labels, numbered 0 to 3.
  if (backend < 0 || backend > 3) return;
  run([backend](RootUpdate& u) { ptt::choose_backend(u, static_cast<PttBackend>(backend)); });
}

}  // namespace tovren::ui
