// The root carries out the requests that update steps queue (app/effects.h), after the state is
// pushed: the window, the clipboard, the desktop's opener, timers and the process-wide services.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include "ui/app/root_services.h"
#include "call/call_media.h"
#include "ui/root/incoming_call_tasks.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/root/call_failure_notice_tasks.h"
#include "ui/composer/composer_drafts.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/root/media_settings_apply.h"
#include "ui/root/tovren.h"
#include "ui/root/window_close.h"
#include "ui/timeline/history_jump.h"
#include "ui/settings/media_devices.h"
#include "ui/composer/draft_saving.h"
#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/links/link_handlers.h"
#include "ui/profile_popup/profile_popup_handlers.h"
#include "ui/room/pins_handlers.h"
#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/dialogs/verification/verification_handlers.h"
#include "ui/rail/rail_handlers.h"
#include "ui/root/session_loops.h"
#include "ui/root/session_startup.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/sidebar/sidebar_handlers.h"

namespace tovren::ui {

namespace {
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// The focus a layer gives back when its close completes becomes the item `name`, whether the close
// is still playing or already done.
void focus_after_layer_close(Tovren& root, const std::string& layer_id, const QString& name) {
  QQuickWindow* window = root.window();
  if (!window) return;
  auto& stack = root.state().keyboard.layer_focus_stack;
  auto entry = std::ranges::find(stack, layer_id, &LayerFocusEntry::layer_id);
  if (entry != stack.end()) {
    entry->saved_focus = find_item_by_name(window->contentItem(), name);
    return;
  }
  // Closed in this step: the focus it gives back moves after the next frame, and this after it.
  after_next_frame(root, window, [name](Tovren& r) { r.focus_control(name); });
}
}  // namespace

void Tovren::carry_out(Effect request) {
  std::visit(
      Overloaded{
          [](effect::OpenLink& e) { QDesktopServices::openUrl(e.url); },
          [](effect::CopyText& e) {
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(e.text);
          },
          [this](effect::ReplaceInputText& e) {
            if (TextInputState* field = input(e.input)) field->replace_text(e.text);
          },
          [this](effect::DiscardSecret& e) {
            // Taken only to leave the field empty: the secret goes with it.
            if (TextInputState* field = input(e.input)) (void)field->take_text();
          },
          [this](effect::DownloadAvatars& e) { request_avatar_downloads(e.sources); },
          [this](effect::ApplyAppearance&) { apply_appearance_settings(); },
          [this](effect::StepAfter& e) {
            QTimer::singleShot(e.delay, this, [this, step = std::move(e.step), cause = e.cause] { update(step, cause); });
          },
          [this](effect::SaveDraft&) { composer::schedule_draft_save(*this); },
          [this](effect::EndOwnTyping& e) { set_own_typing(e.room_id, false); },
          [this](effect::DispatchAction& e) { dispatch_action(e.action); },
          [this](effect::FocusAfterLayerClose& e) { focus_after_layer_close(*this, e.layer_id, e.object_name); },
          [this](effect::InsertText& e) {
            TextInputState* field = input(e.input);
            if (!field) return;
            const emoji::CaretInsertion done = emoji::insert_at_caret(field->text(), e.caret, e.text);
            field->set_text(done.text);
            if (e.placed) e.placed(done.caret);
          },
          [this](effect::KeepComposerDraft&) {
            if (TextInputState* field = composer_input()) composer::keep_active_draft(state_, field->text().toStdString());
          },
          [this](effect::CloseWindow&) {
            state_.window_close.close_in_progress = false;
            state_.window_close.finished = true;  // the close handler lets the window go unasked
            if (window_) window_->close();
          },
          [this](effect::DismissEmojiSuggestions&) {
            if (composer_) composer_->emoji_suggestions()->dismiss();
          },
          [this](effect::OpenDraftsStore& e) { open_session_drafts(*this, e.session); },
          [](effect::RestartApplication&) {
            if (root_services().restart_application) root_services().restart_application();
          },
          [this](effect::Call& e) {
            switch (e.action) {
              case effect::CallAction::Leave: call::leave_voice_channel(*this); return;
              case effect::CallAction::ToggleCamera:
                emit cameraToggleRequested();
                call::toggle_camera(*this);
                return;
              case effect::CallAction::ToggleScreenShare:
                emit screenShareToggleRequested();
                call::toggle_screen_share(*this);
                return;
              case effect::CallAction::ContinueScreenShare: call::continue_screen_share(*this); return;
              case effect::CallAction::AnswerIncoming: call::answer_incoming_call(*this); return;
              case effect::CallAction::DeclineIncoming: call::decline_incoming_call(*this); return;
              case effect::CallAction::ToggleMute: call_controller_->toggle_mute(); break;
              case effect::CallAction::ToggleDeafen: call_controller_->toggle_deafen(); break;
            }
            push_region_snapshots();
          },
          [this](effect::JoinVoiceChannel& e) { call::join_voice_channel_from_ui(*this, e.room_id); },
          [this](effect::OpenCallViewer&) { call::open_call_viewer_window(*this); },
          [this](effect::CallViewerRequest& e) { call::apply_call_viewer_request(*this, e.action, e.viewer_call_id); },
          [this](effect::DismissCallError& e) { call::dismiss_call_error(*this, e.call_id); },
          [this](effect::OpenRoomPermissions& e) { call::open_room_permissions(*this, e.room_id); },
          [this](effect::CallFailurePressed& e) { act_on_call_failure(*this, e.serial); },
          [this](effect::RefreshDevices& e) {
            settings::start_device_listing(*this, e.generation);
            emit deviceListRefreshRequested(e.generation);
          },
          [this](effect::MediaPreferencesChanged&) {
            // The running call (its devices, volumes, processing, camera and share options) and the next one.
            apply_media_settings_from_window(*this, false);
            emit mediaPreferencesChanged();
          },
          [this](effect::SetCallSounds& e) { call_controller_->set_call_sound_switches(e.sounds); },
          [this](effect::PressPushToTalk& e) {
            CallController& controller = *call_controller_;
            const LiveSettings& s = state_.settings;
            controller.set_push_to_talk_held(true);
            bool held = controller.local_audio_state().push_to_talk_held;
            controller.set_voice_input_mode(VoiceInputMode::PushToTalk, s.voice_activation_threshold,
                                            s.voice_silence_threshold, s.voice_hold_ms);
            controller.set_push_to_talk_held(held);
            if (!e.was_held) controller.play_push_to_talk_tone(true);
          },
          [this](effect::PushToTalkReleaseTone&) { call_controller_->play_push_to_talk_tone(false); },
          [this](effect::LetGoPushToTalk&) {
            call_controller_->set_push_to_talk_held(false);
            ptt::apply_voice_settings(*call_controller_, state_.settings);
          },
          [this](effect::RebindPushToTalk&) { emit pushToTalkRebindRequested(); },
          [this](effect::RoomRequest& e) {
            switch (e.action) {
              case effect::RoomAction::CopyLink: emit roomLinkCopyRequested(e.room_id); break;
              case effect::RoomAction::Leave: emit leaveRoomRequested(e.room_id); break;
              case effect::RoomAction::RemoveFromSpace: emit removeFromSpaceRequested(e.room_id, e.space_id); break;
              case effect::RoomAction::RefreshSpace: emit spaceRefreshRequested(e.space_id); break;
            }
          },
          [this](effect::StartWork& e) { e.start(RootLink(*this)); },
          [this](effect::OnRoot& e) { e.work->run(*this); },
          // the timeline's own view actions
          [this](effect::HighlightMessage& e) {
            update([event_id = std::move(e.event_id)](RootUpdate& u) { timeline::highlight_message(u, event_id); });
          },
          // conversation
          [this](effect::OpenMessageLink& e) {
            update([&e](RootUpdate& u) { links::open_link(u, e.link, e.x, e.y); });
          },
          [this](effect::OpenSenderProfile& e) {
            update([&e](RootUpdate& u) { profile_popup::open_sender_profile(u, e.user_id, e.name, e.x, e.y); });
          },
          [this](effect::OpenRoomSettings& e) {
            update([&e](RootUpdate& u) { room_settings::open_room_settings(u, e.room_id); });
          },
          [this](effect::SetMessagePin& e) {
            update([&e](RootUpdate& u) { room::toggle_message_pin(u, e.room_id, e.event_id, e.unpin); });
          },
          // the side panels, the settings window and the session's start
          [this](effect::OpenUserProfile& e) {
            update([&e](RootUpdate& u) { profile_popup::open_user_profile(u, e.member, e.x, e.y, e.room_id); });
          },
          [this](effect::OpenAddSpaceMenu&) {
            update([](RootUpdate& u) {
              space_dialog::open_space_dialog(u, space_dialog::add_space_menu);
              rail::cover_tooltip_with_space_menu(u);
            });
          },
          [this](effect::LeaveRoom& e) { update([&e](RootUpdate& u) { sidebar::leave_room(u, e.room_id); }); },
          [this](effect::RequestDeviceVerification& e) {
            update([&e](RootUpdate& u) { verification::request_device_verification(u, e.device_id); });
          },
          [this](effect::OpenEncryptionSettings&) { update([](RootUpdate& u) { settings::refresh_devices(u); }); },
          [this](effect::ConnectSessionCalls&) { call::connect_session_calls(*this); },
          [this](effect::DisconnectSessionCalls& e) { call::disconnect_session_calls(*this, std::move(e.then)); },
          [this](effect::StartSessionLoops& e) { run_session_loops(*this, e.session); },
          [this](effect::ReportFirstWorkspaceFrame&) {
            if (!window_) return;
            report_next_frame(window_, "tovren: first workspace frame\n");
            window_->update();
          },
      },
      request);
}

}  // namespace tovren::ui
