// Region snapshot distribution: every region's snapshot rebuilt from the root state and pushed into
// its view (which renders only when it differs), the composer following the selection, the thread
// pane's timeline and the pop-out call viewer.
#include <algorithm>

#include "ui/call/call_builder.h"
#include "ui/layers/layers_builder.h"
#include "ui/members/members_builder.h"
#include "ui/rail/rail_builder.h"
#include "ui/room/room_builder.h"
#include "ui/root/room_rules.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/user_widget/user_widget_builder.h"
#include "ui/root/tovren.h"

namespace tovren::ui {



void Tovren::refresh_pinned_messages(const RoomSummary& room) {
  state_.room_header.pinned.event_ids.assign(room.pinned_events.rbegin(), room.pinned_events.rend());
  ++state_.room_header.pinned.reloads;
  // Loading the cards' messages belongs to the pinned-messages panel, which connects here.
  emit pinnedMessagesRefreshRequested(QString::fromStdString(room.id));
}

bool Tovren::composer_follows_selection() {
  const RoomSummary* room = state_.selected_room();
  std::optional<std::string> next = room ? std::optional(room->id) : std::nullopt;
  if (active_conversation_) emit draftStored(QString::fromStdString(*active_conversation_), input("composer")->text());
  if (next == active_conversation_) return false;
  TextInputState* composer = input("composer");
  if (active_conversation_) {
    if (composer->text().isEmpty()) drafts_.erase(*active_conversation_);
    else drafts_[*active_conversation_] = composer->text();
  }
  QString draft;
  if (next) {
    if (auto found = drafts_.find(*next); found != drafts_.end()) draft = found->second;
  }
  composer->replace_text(draft);
  active_conversation_ = next;
  // What belonged to the previous conversation closes with it.
  state_.room_header.pinned.room_id.reset();
  state_.timeline.emoji_picker_target.reset();
  return true;
}

CallStageSnapshot Tovren::selected_call_stage_snapshot(const CallSnapshot& call) const {
  return timed_region_build("call_stage", [&] {
    const RoomSummary* room = state_.selected_room();
    return room ? build_call_stage_snapshot(state_, *room, call) : CallStageSnapshot{};
  });
}

void Tovren::push_region_snapshots(RenderCause cause) {
  // 1. A pinned-messages panel of the selected room whose pins changed reloads its cards.
  if (const RoomSummary* room = state_.selected_room(); room && !state_.demo_mode && pinned_panel_is_stale(state_.room_header.pinned, *room))
    refresh_pinned_messages(*room);
  // 2. While a composer action of the thread pane runs, only the main timeline follows.
  if (state_.timeline.thread_pane.action_marker) {
    state_.timeline.composer_thread_root = state_.timeline.thread_pane.action_marker;
    timeline_->set_snapshot(timed_region_build("timeline", [&] { return build_timeline_snapshot(state_); }),
                            cause);
    layers_->set_snapshot(build_layers_snapshot(state_, current_call_snapshot()), cause);
    emit changed();
    return;
  }
  // 3. Without a session only the home view and the settings page can show.
  if (!state_.session && !state_.demo_mode && state_.main_view != MainView::Settings) state_.main_view = MainView::Home;
  // 4. The composer shows the draft of the selected room.
  composer_follows_selection();
  state_.timeline.composer_thread_root = state_.timeline.thread_pane.action_marker;

  CallSnapshot call = current_call_snapshot();
  member_list_->set_snapshot(timed_region_build("member_list", [&] { return build_member_list_snapshot(state_); }), cause);
  server_rail_->set_snapshot(timed_region_build("server_rail", [&] { return build_server_rail_snapshot(state_, call); }), cause);
  user_widget_->set_snapshot(timed_region_build("user_widget", [&] { return build_user_widget_snapshot(state_, call); }), cause);
  channel_sidebar_->set_snapshot(timed_region_build("channel_sidebar", [&] { return build_channel_sidebar_snapshot(state_); }),
                                 cause);
  call_stage_->set_snapshot(selected_call_stage_snapshot(call), cause);
  room_header_->set_snapshot(build_room_header_snapshot(state_), cause);
  layers_->set_snapshot(build_layers_snapshot(state_, call), cause);
  connection_banner_->set_snapshot(build_connection_banner_snapshot(state_), cause);
  push_call_viewer_snapshot();
  TimelineSnapshot main = timed_region_build("timeline", [&] { return build_timeline_snapshot(state_); });
  if (thread_timeline_) {
    TimelineSnapshot thread = timed_region_build("timeline", [&] {
      return thread_timeline_snapshot(build_timeline_snapshot(state_), state_.timeline.thread_pane);
    });
    timeline_->set_snapshot(std::move(main), cause);
    thread_timeline_->set_snapshot(std::move(thread), cause);
  } else {
    timeline_->set_snapshot(std::move(main), cause);
  }
  emit changed();
}

void Tovren::push_sidebar_snapshots(RenderCause cause) {
  CallSnapshot call = current_call_snapshot();
  std::optional<std::string> call_room = call.phase == CallPhase::Connected ? call.call_room_id : std::nullopt;
  if (server_rail_->snapshot().voice_room_id != call_room) server_rail_->set_snapshot(build_server_rail_snapshot(state_, call), cause);
  call_stage_->set_snapshot(selected_call_stage_snapshot(call), cause);
  push_call_viewer_snapshot();
  user_widget_->set_snapshot(timed_region_build("user_widget", [&] { return build_user_widget_snapshot(state_, call); }), cause);
  channel_sidebar_->set_snapshot(timed_region_build("channel_sidebar", [&] { return build_channel_sidebar_snapshot(state_); }),
                                 cause);
}

void Tovren::push_call_viewer_snapshot() {
  std::optional<CallViewerRecord> record = std::exchange(call_viewer_, std::nullopt);
  if (!record || !record->window) return;
  CallSnapshot call = call_controller_->snapshot_call_state();
  const RoomSummary* room = call.call_room_id ? state_.room_by_id(*call.call_room_id) : nullptr;
  if (record->call_id != call_controller_->current_call_id() || call.phase == CallPhase::Idle || !room) {
    record->window->close();
    return;
  }
  record->stage->set_snapshot(build_call_stage_snapshot(state_, *room, call));
  record->viewer->set_snapshot(build_call_viewer_snapshot(call));
  call_viewer_ = std::move(record);
}

void Tovren::attach_call_viewer(QWindow* window, CallStage* stage, call_presentation::CallViewer* viewer) {
  call_viewer_ = CallViewerRecord{window, stage, viewer, call_controller_->current_call_id()};
  push_call_viewer_snapshot();
}

void Tovren::set_thread_timeline(Timeline* view) {
  thread_timeline_ = view;
  push_region_snapshots();
}

}  // namespace tovren::ui
