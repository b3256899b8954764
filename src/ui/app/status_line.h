// The window's one status line, for the reports that are about one room: what the conversation's
// paging or opening came to, and a send that failed. Such a report is over once another room is
// opened, and a failed send also once a later send of that room goes through or the failed message
// is removed; an over report gives the line back to whom the window is connected as. A text set
// since (any other report) stays.
#pragma once

#include <string>

namespace tovren::ui {

struct RootState;

enum class StatusTopic { Conversation, Sending };

struct StatusReport {
  std::string room_id;
  StatusTopic topic = StatusTopic::Conversation;
  std::string text;  // the line as reported: once the line says something else, the report is gone
  bool operator==(const StatusReport&) const = default;
};

// Sets the status line to `text`, a report about the room's conversation or its sends.
void report_room_status(RootState& state, std::string text, const std::string& room_id, StatusTopic topic);
// The room `open_room_id` is the one shown now: the reports about any other room are over.
void end_reports_outside_room(RootState& state, const std::string& open_room_id);
// A send of the room went through or its failed message was removed: its failed send is over.
void end_send_report(RootState& state, const std::string& room_id);

}  // namespace tovren::ui
