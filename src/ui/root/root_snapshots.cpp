// Region snapshot distribution: one loop over the regions (root_views.h), each snapshot rebuilt from
// the root state and pushed into its view (which renders only when it differs); before it, the
// families' bookkeeping (the pinned panel, the composer following the selection).
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "ui/banners/call_failure_notice.h"
#include "ui/regions/render_cause.h"
#include "ui/call/call_builder.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/layers/layers_builder.h"
#include "ui/members/members_builder.h"
#include "ui/members/member_list_inputs.h"
#include "ui/profile_popup/profile_popup_builder.h"
#include "ui/notifications/notification_popup_builder.h"
#include "ui/invites/invitation_cards.h"
#include "ui/panes/mentions_inbox.h"
#include "ui/panes/mentions_pane.h"
#include "ui/search/search_builder.h"
#include "ui/directory/directory_builder.h"
#include "ui/preview/join_preview_builder.h"
#include "ui/rail/rail_builder.h"
#include "ui/settings/settings_window_view.h"
#include "ui/rail/rail_count_patch.h"
#include "ui/room/room_builder.h"
#include "ui/room/room_handlers.h"
#include "ui/app/room_rules.h"
#include "ui/app/status_notice.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/sidebar/sidebar_row_patches.h"
#include "ui/sidebar/sidebar_count_patch.h"
#include "ui/sign_in/sign_in_snapshot.h"
#include "ui/sign_in/sign_in_view.h"
#include "ui/composer/composer_builder.h"
#include "ui/dialogs/space/space_dialog_builder.h"
#include "ui/dialogs/room_settings/room_settings_builder.h"
#include "ui/dialogs/verification/verification_snapshot.h"
#include "ui/composer/completion_view.h"
#include "ui/composer/composer_drafts.h"
#include "ui/composer/thread_composer.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/emoji/emoji_picker_view.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/user_widget/user_widget_builder.h"
#include "ui/root/tovren.h"
#include "call/microphone_test_mute.h"
#include "ui/settings/media_devices.h"

#include <QDateTime>

#include "ui/threads/threads_builder.h"

namespace tovren::ui {

void Tovren::follow_selection_in_composer() {
  TextInputState* composer = composer_input();
  composer::ComposerFollow follow = composer::follow_selection(state_, composer->text().toStdString());
  // Writing the draft to the per-account drafts file belongs to the drafts store, which connects here.
  if (follow.stored_conversation) emit draftStored(QString::fromStdString(*follow.stored_conversation), composer->text());
  if (follow.shown_draft) {
    composer->replace_text(QString::fromStdString(*follow.shown_draft));
    // Emoji: another conversation's draft opens no ":name" completion of its own.
    if (emoji_suggestions_) emoji_suggestions_->dismiss();
  }
}

void Tovren::follow_thread_pane_in_composer() {
  TextInputState* reply = input(InputName::ThreadComposer);
  if (!reply) return;
  // The reply field shows the open thread's draft; the thread it leaves keeps what was typed.
  if (std::optional<std::string> shown = composer::follow_thread_pane(state_, reply->text().toStdString()))
    reply->replace_text(QString::fromStdString(*shown));
}

CallStageSnapshot Tovren::selected_call_stage_snapshot(const CallSnapshot& call) const {
  return timed_region_build("call_stage", [&] {
    const RoomSummary* room = state_.selected_room();
    return room ? build_call_stage_snapshot(state_, *room, call) : CallStageSnapshot{};
  });
}

CallBarSnapshot Tovren::selected_call_bar_snapshot(const CallSnapshot& call) const {
  return timed_region_build("call_bar", [&] {
    const RoomSummary* room = state_.selected_room();
    return room ? build_call_bar_snapshot(state_, *room, call, call_controller_->call_error(), call_chat_hidden_) : CallBarSnapshot{};
  });
}

void Tovren::push_sidebar_snapshots(RenderCause cause) {
  const CallSnapshot call = current_call_snapshot();
  server_rail_->set_snapshot(timed_region_build("server_rail", [&] { return build_server_rail_snapshot(state_, call); }), cause);
  user_widget_->set_snapshot(timed_region_build("user_widget", [&] { return build_user_widget_snapshot(state_, call); }), cause);
  channel_sidebar_->set_snapshot(
      timed_region_build("channel_sidebar", [&] { return build_channel_sidebar_snapshot(state_, call); }), cause);
  call_stage_->set_snapshot(selected_call_stage_snapshot(call), cause);
  call_bar_->set_snapshot(selected_call_bar_snapshot(call), cause);
  // The header's call button follows the call's phase too.
  room_header_->set_snapshot(timed_region_build("room_header", [&] { return build_room_header_snapshot(state_, call); }), cause);
}

void Tovren::apply_call_watch_tick(const SessionHandle& session) {
  if (!state_.session || state_.session != session) return;
  push_sidebar_snapshots(RenderCause::VoiceMembershipRefresh);
  // The Voice & Video page's problem line follows the call's media as problems come and go.
  if (state_.main_view == MainView::Settings && state_.settings_window.settings_page == SettingsPage::VoiceVideo)
    voice_settings_->set_snapshot(build_voice_settings_snapshot(state_, current_call_snapshot(), voice_call_readings()),
                                  RenderCause::VoiceMembershipRefresh);
}

// The regions' pushes of the root's own; root_views.h names the builders of the others.
void Tovren::push_member_list(const CallSnapshot&, RenderCause cause) {
  // The shown member list is built again only when what it is built from changed, or when its view
  // took a snapshot from elsewhere since this push's last build (its render count moved). A hidden
  // list costs nothing to build and is built every time.
  MemberListBuilt& built = member_list_built_;
  std::optional<MemberListSnapshot> next = timed_region_build("member_list", [&]() -> std::optional<MemberListSnapshot> {
    if (built.inputs && built.inputs->visible && built.inputs->room_id && built.renders == member_list_->render_count() &&
        members::same_member_list_inputs(*built.inputs, state_))
      return std::nullopt;
    return build_member_list_snapshot(state_);
  });
  if (!next) return;
  member_list_->set_snapshot(std::move(*next), cause);
  built.inputs = members::member_list_inputs(state_);
  built.renders = member_list_->render_count();
}

void Tovren::push_server_rail(const CallSnapshot& call, RenderCause cause) {
  if (room_regions_.keep_rail()) return;
  if (room_regions_.patch_sidebar()) {
    if (auto patched = timed_region_build(
            "server_rail", [&] { return patch_server_rail_counts(state_, server_rail_->snapshot(), room_regions_.change()); })) {
      server_rail_->set_snapshot(std::move(*patched), cause);
      return;
    }
  }
  server_rail_->set_snapshot(timed_region_build("server_rail", [&] { return build_server_rail_snapshot(state_, call); }), cause);
}

void Tovren::push_user_widget(const CallSnapshot& call, RenderCause cause) {
  user_widget_->set_snapshot(timed_region_build("user_widget", [&] { return build_user_widget_snapshot(state_, call); }), cause);
}

void Tovren::push_channel_sidebar(const CallSnapshot& call, RenderCause cause) {
  // A row patch knows nothing of the call: the call's own room is built whole (its voice row
  // lists the user while in its call).
  const auto& changed = room_regions_.change().rooms;
  const bool call_room_changed = call.call_room_id && std::find(changed.begin(), changed.end(), *call.call_room_id) != changed.end();
  if (room_regions_.patch_sidebar() && !call_room_changed && row_patches_keep_order(state_, changed)) {
    channel_sidebar_->apply_row_patches(
        timed_region_build("channel_sidebar",
                           [&] { return build_sidebar_row_patches(state_, room_regions_.change(), channel_sidebar_->snapshot()); }),
        cause);
    return;
  }
  channel_sidebar_->set_snapshot(timed_region_build("channel_sidebar", [&] { return build_channel_sidebar_snapshot(state_, call); }),
                                 cause);
}

void Tovren::push_call_stage(const CallSnapshot& call, RenderCause cause) { call_stage_->set_snapshot(selected_call_stage_snapshot(call), cause); }

void Tovren::push_call_bar(const CallSnapshot& call, RenderCause cause) { call_bar_->set_snapshot(selected_call_bar_snapshot(call), cause); }

void Tovren::push_layers(const CallSnapshot& call, RenderCause cause) {
  layers_->set_snapshot(build_layers_snapshot(state_, call, sign_in::screen_of(state_)), cause);
}

void Tovren::push_invitations(const CallSnapshot&, RenderCause cause) {
  // The sidebar, pushed just before, counts the invitations over the whole list (and keeps its
  // count only while no room changed its kind): without one there is no card to make, and the
  // thousands of rooms are not read again for them.
  if (channel_sidebar_->snapshot().invite_count == 0) {
    invites::InvitationsSnapshot none;
    none.error = state_.invites.error.value_or("");
    invitations_->set_snapshot(std::move(none), cause);
    return;
  }
  invitations_->set_snapshot(invites::build_invitations_snapshot(state_), cause);
}

void Tovren::push_voice_settings(const CallSnapshot& call, RenderCause cause) {
  voice_settings_->set_snapshot(build_voice_settings_snapshot(state_, call, voice_call_readings()), cause);
}

void Tovren::push_discover(const CallSnapshot& call, RenderCause cause) {
  discover_->set_snapshot(directory::build_discover_snapshot(state_, call.phase != CallPhase::Idle), cause);
}

void Tovren::push_threads(const CallSnapshot&, RenderCause cause) {
  // Threads: the browser's rows are ordered and labelled against the time of the push.
  threads_view_->set_snapshot(build_threads_snapshot(state_, state_.threads.filter_text, QDateTime::currentMSecsSinceEpoch()), cause);
}

void Tovren::push_sign_in(const CallSnapshot&, RenderCause cause) {
  sign_in_view_->set_snapshot(sign_in::build_sign_in_snapshot(state_), cause);
  // Only once the screen shows the step the field belongs to can the field take the focus. The
  // request is taken after every update, the outcomes' included, so none waits for the user's next
  // keystroke to pull the focus away.
  if (std::optional<sign_in::Field> field = std::exchange(state_.auth.focus_request, std::nullopt))
    focus_control(QString::fromLatin1(sign_in::input_object_name(*field)));
}

void Tovren::push_composer(const CallSnapshot&, RenderCause cause) {
  composer_->set_snapshot(build_composer_snapshot(state_), cause);
  // Mentions: the composer's "@name" popup.
  composer_->mention_suggestions()->set_snapshot(build_mention_popup_snapshot(state_), cause);
}

// The thread pane's reply composer, drawn with the thread's composer in the room composer's place.
void Tovren::push_thread_composer(const CallSnapshot&, RenderCause cause) {
  ComposerSnapshot next;
  MentionPopupSnapshot mentions;
  composer::with_thread_slot(state_, [&](RootState& s) {
    next = build_composer_snapshot(s);
    mentions = build_mention_popup_snapshot(s);
  });
  // Who types and the drafts file belong to the room's composer; the corrections of the thread's
  // own messages (with their errors and "Retry correction") show here.
  next.typing.reset();
  composer::ComposerStatus status;
  status.corrections = std::move(next.status.corrections);
  status.notice_copying = std::move(next.status.notice_copying);
  next.status = std::move(status);
  thread_composer_->set_snapshot(std::move(next), cause);
  thread_composer_->mention_suggestions()->set_snapshot(std::move(mentions), cause);
}

// The conversation's list after the composers: a room's composer (its typing line, reply bar)
// changes the height the list is left, and the list takes its place at the height it is drawn at.
void Tovren::push_timeline(const CallSnapshot&, RenderCause cause) {
  TimelineSnapshot next = timed_region_build("timeline", [&] {
    // After a step that may have changed any room (a room switch), the links shown are checked
    // against the rooms rather than made again.
    std::shared_ptr<const std::vector<RoomLink>> links = room_regions_.room_links();
    if (!links) links = current_room_links(state_, room_regions_.shown_room_links());
    return build_timeline_snapshot(state_, std::move(links));
  });
  next.room_links.list = room_regions_.built_room_links(std::move(next.room_links.list));
  const ProfileSettings profile = profile_settings();
  const auto start = std::chrono::steady_clock::now();
  timeline_->set_snapshot(std::move(next), cause);
  if (!profile.enabled) return;
  // The room view's render: its snapshot taken in, the rows it changed made.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed >= profile.threshold)
    write_profile_line(timeline_render_line(state_.selected_room_id, static_cast<std::size_t>(timeline_->message_count()), elapsed));
}

void Tovren::push_thread_timeline(const CallSnapshot&, RenderCause cause) {
  if (!thread_timeline_) return;
  thread_timeline_->set_snapshot(
      timed_region_build("thread_timeline", [&] { return build_thread_timeline_snapshot(state_, room_regions_.room_links()); }), cause);
}

void Tovren::push_emoji_picker(const CallSnapshot&, RenderCause cause) {
  emoji_picker_->set_snapshot(build_emoji_picker_snapshot(timeline_->snapshot()), cause);
}

void Tovren::push_thread_emoji_picker(const CallSnapshot&, RenderCause cause) {
  if (!thread_timeline_) return;
  thread_emoji_picker_->set_snapshot(build_emoji_picker_snapshot(thread_timeline_->snapshot()), cause);
}

void Tovren::push_emoji_suggestions(const CallSnapshot&, RenderCause) {
  emoji_suggestions_->set_skin_tone(state_.settings.emoji_skin_tone);
}

void Tovren::push_thread_emoji_suggestions(const CallSnapshot&, RenderCause) {
  thread_emoji_suggestions_->set_skin_tone(state_.settings.emoji_skin_tone);
}

void Tovren::push_region_snapshots(RenderCause cause) {
  follow_status_notice_timer();
  // The echo test mutes the call's transmission from its start until it stops or fails.
  set_microphone_test_active(*call_controller_, settings::microphone_test_mutes_call(state_));
  // Loading the pinned cards belongs to the pinned-messages panel, which connects here.
  if (std::optional<std::string> room_id = room::take_changed_pins(state_))
    emit pinnedMessagesRefreshRequested(QString::fromStdString(*room_id));
  const bool thread_action = state_.timeline.thread_pane.action_marker.has_value();
  if (!thread_action) {
    // Without a workspace only the home view and the settings page can show.
    if (!state_.workspace_shown() && state_.main_view != MainView::Settings) state_.main_view = MainView::Home;
    follow_selection_in_composer();
    follow_thread_pane_in_composer();
  }
  state_.timeline.composer_thread_root = state_.timeline.thread_pane.action_marker;
  panes::follow_opened_mention(state_);
  const CallSnapshot call = current_call_snapshot();
  // A failed join tells the user in any room, not only under the call bar of the room it was for.
  follow_call_failure(state_.banners, call_controller_->call_error());
  room_regions_.begin(state_, call, !thread_action);
  for (const RegionPush& region : region_pushes_)
    if (region.pushed_in == PushedIn::EveryPush || !thread_action) region.push(call, cause);
}

void Tovren::follow_status_notice_timer() {
  const std::optional<std::chrono::milliseconds> left = follow_status_notice(state_, status_notice_, std::chrono::steady_clock::now());
  if (!left) {
    if (notice_timer_) notice_timer_->stop();
    return;
  }
  if (!notice_timer_) {
    notice_timer_ = new QTimer(this);
    notice_timer_->setSingleShot(true);
    // The update's push ends the notice that is due.
    connect(notice_timer_, &QTimer::timeout, this, [this] { update([](RootUpdate&) {}); });
  }
  notice_timer_->start(left->count() + 1);
}

void Tovren::push_call_viewer_snapshot() {
  std::optional<CallViewerRecord> record = std::exchange(call_viewer_, std::nullopt);
  if (!record || !record->window || !record->window->isVisible()) return;  // gone, or closing
  CallSnapshot call = call_controller_->snapshot_call_state();
  const RoomSummary* room = call.call_room_id ? state_.room_by_id(*call.call_room_id) : nullptr;
  if (record->call_id != call_controller_->current_call_id() || call.phase == CallPhase::Idle || !room) {
    record->window->close();
    return;
  }
  record->stage->set_snapshot(build_call_stage_snapshot(state_, *room, current_call_snapshot()));
  record->viewer->set_snapshot(build_call_viewer_snapshot(call));
  call_viewer_ = std::move(record);
}

void Tovren::attach_call_viewer(QWindow* window, CallStage* stage, call_presentation::CallViewer* viewer) {
  call_viewer_ = CallViewerRecord{window, stage, viewer, call_controller_->current_call_id()};
  push_call_viewer_snapshot();
}

}  // namespace tovren::ui
