#include "ui/keyboard/escape_order.h"

namespace tovren::ui {

namespace {

void close_settings_view(RootState& s) {
  s.main_view = s.selected_room() ? MainView::Conversation : MainView::Home;
}

// The common ending of the steps that leave the conversation in charge: the composer takes the
// keyboard again.
bool finish(RootUpdate& u) {
  const RootState& s = u.state;
  if (s.main_view == MainView::Conversation && !s.layers.space_dialog_mode && !s.room_settings_room)
    u.focus("composer-input");
  return true;
}

}  // namespace

bool dismiss_topmost_overlay(RootUpdate& u, const EscapeContext& context) {
  RootState& s = u.state;
  LayerStates& layers = s.layers;
  if (layers.image_editor) {
    layers.image_editor = false;
    return true;
  }
  if (layers.video_viewer) {
    layers.video_viewer = false;
    return true;
  }
  if (layers.image_viewer) {
    layers.image_viewer = false;
    return true;
  }
  if (layers.room_details) {
    layers.room_details = false;
    return true;
  }
  if (context.kit_modal_open) return false;
  if (s.user_widget.open_device_menu) {
    s.user_widget.open_device_menu.reset();
    return true;
  }
  if (layers.share_source_picker) {
    layers.share_source_picker = false;
    return true;
  }
  if (layers.user_profile_popup || s.members.profile_popup) {
    layers.user_profile_popup = false;
    s.members.profile_popup.reset();
    return true;
  }
  // The verification dialog and a ringing call keep the key, and everything below them stays open.
  if (layers.verification || context.ringing_call) return false;
  if (layers.quick_switcher) {
    layers.quick_switcher = false;
    return true;
  }
  // The pinned-messages panel closes before the message editor, and gives the composer the keyboard.
  if (s.room_header.pinned.room_id) {
    s.room_header.pinned.room_id.reset();
    u.focus("composer-input");
    return true;
  }
  if (layers.message_editor_overlay) {
    layers.message_editor_overlay = false;
    return true;
  }
  if (layers.thread_browser) {
    layers.thread_browser = false;
    return true;
  }
  if (s.ptt.binding_recording.row) {
    s.ptt.binding_recording = {};
    return finish(u);
  }
  if (s.timeline.emoji_picker_target) {
    s.timeline.emoji_picker_target.reset();
    return finish(u);
  }
  if (s.timeline.thread_pane.emoji_picker_target) {
    s.timeline.thread_pane.emoji_picker_target.reset();
    return true;
  }
  if (s.sidebar.notification_popup_room) {
    s.sidebar.notification_popup_room.reset();
    return true;
  }
  if (s.sidebar.room_menu_id || s.sidebar.header_menu_open) {
    s.sidebar.room_menu_id.reset();
    s.sidebar.header_menu_open = false;
    return finish(u);
  }
  if (s.room_settings_room || layers.room_settings) {
    s.room_settings_room.reset();
    layers.room_settings = false;
    return finish(u);
  }
  if (layers.space_dialog_mode) {
    layers.space_dialog_mode.reset();
    s.space_dialog_space.reset();
    return finish(u);
  }
  if (s.main_view == MainView::Settings) {
    close_settings_view(s);
    return finish(u);
  }
  if (s.main_view == MainView::Conversation && s.timeline.thread_pane.thread_root) {
    layers.video_viewer = false;
    s.timeline.thread_pane = new_thread_pane_state();
    s.timeline.emoji_picker_target.reset();
    return finish(u);
  }
  return false;
}

}  // namespace tovren::ui
