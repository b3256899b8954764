// The window's one status line, for the reports that are about one room: what the conversation's
// paging or opening came to, and a send that failed. Such a report is over once another room is
// opened, and a failed send also once a later send of that room goes through or the failed message
// is removed; an over report gives the line back to whom the window is connected as. A text set
// since (any other report) stays.
//
// Every other text the line shows is a notice of what just happened ("Message edited", "Room
// created", "Media saved to …", a failure): it ends by itself `notice_lifetime` after it first
// showed, or as soon as another room is opened, and the line goes back to rest. A text of work
// still going on ("Leaving Lobby…", "Downloading cat.png...") is no notice: the work's outcome
// replaces it. One watch over the line does this for every notice, whoever wrote it.
#pragma once

#include <chrono>
#include <optional>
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

inline constexpr std::chrono::milliseconds notice_lifetime{6000};

// The notice the line shows, the room open when it first showed and since when.
struct StatusNotice {
  std::string text;
  std::optional<std::string> room_id;
  std::chrono::steady_clock::time_point shown_at;
  bool operator==(const StatusNotice&) const = default;
};

// The line at rest: whom the window is connected as, or nothing while the server refuses the
// session or cannot be reached (the connection banner says so then).
std::string resting_status_text(const RootState& state);

// Run with each push of the window's regions: a notice showing for the first time is noted; one
// whose time is over or whose room is no longer the open one ends; a resting line that claims a
// connection the banner denies is emptied. Gives how long the shown notice has left (for the
// window's one notice timer), nothing when no notice shows.
std::optional<std::chrono::milliseconds> follow_status_notice(RootState& state, std::chrono::steady_clock::time_point now);

// Sets the status line to `text`, a report about the room's conversation or its sends.
void report_room_status(RootState& state, std::string text, const std::string& room_id, StatusTopic topic);
// The room `open_room_id` is the one shown now: the reports about any other room are over.
void end_reports_outside_room(RootState& state, const std::string& open_room_id);
// A send of the room went through or its failed message was removed: its failed send is over.
void end_send_report(RootState& state, const std::string& room_id);

}  // namespace tovren::ui
