#include "ui/threads/threads_handlers.h"
#include "ui/keyboard/escape_order.h"

#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/join/join_handlers.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/search/search_handlers.h"
#include "ui/composer/composer_actions.h"
#include "ui/composer/completion_mentions.h"  // mentions
#include "ui/composer/thread_composer.h"
#include "ui/timeline/message_actions.h"

namespace tovren::ui {

namespace {

// The animated close of a layer; a press during its exit asks again, which the close ignores.
bool dismiss(RootUpdate& u, std::string_view layer_id) {
  dismiss_popup_layer(u, layer_id);
  return true;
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
    // While the picture uploads the key is taken and nothing changes.
    if (!s.media.picture_editor || !s.media.picture_editor->busy) {
      layers.image_editor = false;
      s.media.picture_editor.reset();
    }
    return true;
  }
  if (layers.video_viewer) return dismiss(u, "video-viewer");
  if (layers.image_viewer) return dismiss(u, "image-viewer");
  if (s.overlays.room_details_room) return dismiss(u, "room-details-overlay");
  if (context.kit_modal_open) return false;
  if (s.user_widget.open_device_menu) {
    s.user_widget.open_device_menu.reset();
    return true;
  }
  if (layers.share_source_picker) return dismiss(u, "share-source-picker");
  if (layers.user_profile_popup || s.members.profile_popup) return dismiss(u, "user-profile-popup-layer");
  // The verification dialog and a ringing call keep the key, and everything below them stays open.
  if (layers.verification || context.ringing_call) return false;
  // The composer's "@name" popup goes first among what the conversation has open.
  if (composer::dismiss_mention_picker(u)) return finish(u);
  if (layers.quick_switcher) return dismiss(u, "quick-switch-backdrop");
  // Message search: its open menu, before the editor and the popups below it.
  if (s.search_panel.open && s.search_panel.open_menu != SearchMenu::None) {
    search::close_search_menus(u);
    return true;
  }
  // The pinned-messages panel closes before the message editor, and gives the composer the keyboard.
  if (s.room_header.pinned.room_id) {
    s.room_header.pinned.room_id.reset();
    u.focus("composer-input");
    return true;
  }
  if (layers.message_editor_overlay) {
    // A deletion on its way keeps its dialog (and the key) until its outcome.
    if (s.message_editor.editor && s.message_editor.editor->saving) return true;
    return dismiss(u, "message-editor-overlay");
  }
  if (layers.thread_browser) {
    threads::close_thread_browser(s);  // a listing still on its way is dropped
    return true;
  }
  if (s.ptt.binding_recording.row) {
    s.ptt.binding_recording = {};
    return finish(u);
  }
  // Emoji: the picker (its search box emptied), then the composer's ":name" completion.
  if (emoji::dismiss_emoji_picker(u, false)) return finish(u);
  if (emoji::dismiss_emoji_picker(u, true)) return true;
  // Mentions: the thread composer's "@name" popup closes before the composer's ":name" completion.
  bool thread_popup_closed = false;
  composer::with_thread_composer(u, [&](RootUpdate& in) { thread_popup_closed = composer::dismiss_mention_picker(in); });
  if (thread_popup_closed) return finish(u);
  if (context.emoji_completion_open) {
    u.request(effect::DismissEmojiSuggestions{});
    return finish(u);
  }
  if (s.sidebar.notification_popup_room) {
    s.sidebar.notification_popup_room.reset();
    return true;
  }
  // Message actions: the timeline's message menu closes with the sidebar's menus.
  const bool message_menu_closed = timeline::close_message_menu(u);
  if (message_menu_closed || s.sidebar.room_menu_id || s.sidebar.header_menu_open) {
    s.sidebar.room_menu_id.reset();
    s.sidebar.header_menu_open = false;
    return finish(u);
  }
  if (s.room_settings_room || layers.room_settings) {
    dismiss(u, "room-settings-overlay");
    return finish(u);
  }
  if (layers.space_dialog_mode) {
    // A submit in flight keeps its dialog open.
    if (join::join_dialog_open(s)) join::dismiss_join_dialog(u);
    else space_dialog::dismiss_space_dialog(u);
    return finish(u);
  }
  if (s.main_view == MainView::Settings) {
    dismiss(u, "settings-overlay");
    return finish(u);
  }
  // The search panel goes before the reply target; the keyboard stays where it is.
  if (s.main_view == MainView::Conversation && s.search_panel.open) {
    search::close_search_panel(u);
    return true;
  }
  // Message actions: the reply target goes before the open thread.
  if (s.main_view == MainView::Conversation && s.reply_target) {
    composer::cancel_reply(u);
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
