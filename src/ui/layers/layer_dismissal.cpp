/*
 * Takes overlay layers off the window, either at once or after an exit animation. A dismissal
 * records the layer with a generation number and requests a delayed step, which drops the layer's
 * state only if that same record is still there. Layers with a larger reset go through a table of
 * closers that other code fills at start-up. The pending closes live in the root state, so
 * cancelling one means erasing its record while the timer runs on.
 */
#include "ui/layers/layer_dismissal.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui {

namespace {
// A layer id missing from this list is closed at once by `dismiss_popup_layer`. An id added here
// also needs a branch in `close_layer_now`, or its exit would play and its state would stay.
constexpr std::array<std::string_view, 12> animated_layers{
    "add-space-menu-layer", "space-dialog-overlay", "video-viewer",      "message-editor-overlay",
    "image-viewer",         "room-details-overlay", "share-source-picker", "user-profile-popup-layer",
    "settings-overlay",     "quick-switch-backdrop", "room-settings-overlay", "verification-layer"};

// Constant-initialized, so registrations made while other files are initialized find it ready.
constinit std::array<LayerCloseStep, static_cast<std::size_t>(LayerCloser::SpaceDialog) + 1> closers{};

// An empty slot is a null pointer and is skipped.
void run_closer(RootUpdate& u, LayerCloser layer) {
  if (LayerCloseStep close = closers[static_cast<std::size_t>(layer)]) close(u);
}
}  // namespace

bool register_layer_closer(LayerCloser layer, LayerCloseStep close) {
  // A second registration for the same layer replaces the first.
  closers[static_cast<std::size_t>(layer)] = close;
  return true;
}

bool has_animated_close(std::string_view layer_id) {
  for (std::string_view id : animated_layers)
    if (id == layer_id) return true;
  return false;
}

bool is_layer_closing(const RootState& root, std::string_view layer_id) { return root.overlays.closing.contains(layer_id); }

bool reduce_motion_in_effect(const RootState& root) {
  return root.settings.appearance.reduce_motion.value_or(root.system_reduce_motion);
}

void close_layer_now(RootUpdate& u, std::string_view id) {
  RootState& s = u.state;
  if (id == "room-details-overlay") {
    s.overlays.room_details_room.reset();
  } else if (id == "image-viewer") {
    s.layers.image_viewer = false;
    s.media.image_viewer.reset();
  } else if (id == "video-viewer") {
    s.layers.video_viewer = false;
  } else if (id == "share-source-picker") {
    s.layers.share_source_picker = false;
  } else if (id == "user-profile-popup-layer") {
    s.members.profile_popup.reset();
    s.profile_popup.confirmation.reset();
    s.layers.user_profile_popup = false;
  } else if (id == "message-editor-overlay") {
    s.layers.message_editor_overlay = false;
    s.message_editor.editor.reset();  // message actions: the dialog is the delete editor
  } else if (id == "settings-overlay") {
    run_closer(u, LayerCloser::SettingsWindow);
  } else if (id == "quick-switch-backdrop") {
    s.layers.quick_switcher = false;
  } else if (id == "room-settings-overlay") {
    s.room_settings_room.reset();
    s.layers.room_settings = false;
  } else if (id == "verification-layer") {
    run_closer(u, LayerCloser::Verification);
  } else if (id == "space-dialog-overlay" || id == "add-space-menu-layer") {
    run_closer(u, LayerCloser::SpaceDialog);
  }
}

void dismiss_popup_layer(RootUpdate& u, std::string_view layer_id) {
  if (!has_animated_close(layer_id)) {
    close_layer_now(u, layer_id);
    return;
  }
  // Checked before reduced motion, so turning that setting on during an exit does not cut the exit
  // short.
  if (is_layer_closing(u.state, layer_id)) return;  // the first close stands
  if (reduce_motion_in_effect(u.state)) {
    close_layer_now(u, layer_id);
    return;
  }
  // One counter serves every layer. If a close gets 5, is cancelled by a reopening, and the next
  // close gets 6, the first timer finds 6 instead of 5 and leaves the second exit its full time.
  const std::uint64_t generation = ++u.state.overlays.close_generation;
  u.state.overlays.closing.emplace(std::string(layer_id), generation);
  // The step owns a copy of the id, because the caller's view may be gone when the delay ends.
  u.request(effect::StepAfter{layer_close_delay, [id = std::string(layer_id), generation](RootUpdate& next) {
                               finish_layer_close(next, id, generation);
                             }});
}

void finish_layer_close(RootUpdate& u, std::string_view layer_id, std::uint64_t generation) {
  auto& closing = u.state.overlays.closing;
  auto it = closing.find(layer_id);
  if (it == closing.end() || it->second != generation) return;  // reopened, emptied or superseded
  // Erased before the close, since a closer receives the whole update and could change this map
  // while `it` points into it.
  closing.erase(it);
  close_layer_now(u, layer_id);
}

void cancel_layer_close(RootState& root, std::string_view layer_id) {
  if (auto it = root.overlays.closing.find(layer_id); it != root.overlays.closing.end()) root.overlays.closing.erase(it);
}

// The generation counter is not reset here, so an old timer cannot match a close made afterwards.
void clear_closing_layers(RootState& root) { root.overlays.closing.clear(); }

}  // namespace tovren::ui
