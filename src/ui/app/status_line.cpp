#include "ui/app/status_line.h"

#include <utility>

#include "ui/app/root_state.h"

namespace tovren::ui {

namespace {

// Whether the line still shows the report, and it is about the room (or, with `other_rooms`,
// about another room than it) and of the topic (any topic when none is given).
bool shows_report(const RootState& state, const std::string& room_id, bool other_rooms, const StatusTopic* topic) {
  const std::optional<StatusReport>& report = state.status_report;
  if (!report || report->text != state.status_text) return false;
  if ((report->room_id == room_id) == other_rooms) return false;
  return !topic || report->topic == *topic;
}

// The line goes back to whom the window is connected as (nothing while the connection banner
// says the window is not connected), so it neither keeps the report nor leaves the workspace.
void clear_report(RootState& state) {
  const bool connected = state.session && !state.loops.connection_status && !state.own_user_id.empty();
  state.status_text = connected ? "Connected as " + state.own_user_id : std::string();
  state.status_report.reset();
}

}  // namespace

void report_room_status(RootState& state, std::string text, const std::string& room_id, StatusTopic topic) {
  state.status_report = StatusReport{room_id, topic, text};
  state.status_text = std::move(text);
}

void end_reports_outside_room(RootState& state, const std::string& open_room_id) {
  if (shows_report(state, open_room_id, true, nullptr)) clear_report(state);
}

void end_send_report(RootState& state, const std::string& room_id) {
  const StatusTopic sending = StatusTopic::Sending;
  if (shows_report(state, room_id, false, &sending)) clear_report(state);
}

}  // namespace tovren::ui
