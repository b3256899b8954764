// Notices on the window's status line: every text the line shows that is not its resting text (whom
// the window is connected as) is a notice of what just happened ("Message edited", "Room created",
// "Media saved to …", a failure): it ends by itself `notice_lifetime` after it first showed, or as
// soon as another room is opened, and the line goes back to rest. A text of work still going on
// ("Leaving Lobby…", "Downloading cat.png...") is no notice: the work's outcome replaces it. One
// watch over the line does this for every notice, whoever wrote it. The line is drawn in plain
// words: a homeserver's error code is said as a sentence.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::ui {

struct RootState;

inline constexpr std::chrono::milliseconds notice_lifetime{6000};

// The notice the line shows, the room open when it first showed and since when.
struct StatusNotice {
  std::string text;
  std::optional<std::string> room_id;
  std::chrono::steady_clock::time_point shown_at;
  bool operator==(const StatusNotice&) const = default;
};

// The line at rest: whom the window is connected as, or nothing while the homeserver refuses the
// session or cannot be reached (the connection banner says so then).
std::string resting_status_text(const RootState& state);

// Run with each push of the window's regions, with the watch the root keeps: a notice showing for
// the first time is noted; one whose time is over or whose room is no longer the open one ends; a
// resting line that claims a connection the banner denies is emptied. Gives how long the shown
// notice has left (for the window's one notice timer), nothing when no notice shows.
std::optional<std::chrono::milliseconds> follow_status_notice(RootState& state, std::optional<StatusNotice>& watch,
                                                              std::chrono::steady_clock::time_point now);

// What a list or column without rooms says while the connection is not live (syncing, offline, the
// session expired); nothing while it is.
std::optional<std::string> connection_empty_text(const RootState& state);

// A failure's text in plain words: each homeserver error the Matrix layer words as "M_CODE: words"
// (at the start of the text or after a ": ") becomes the code's plain sentence when its server
// words mean little to a user (an expired session, a rate limit), else the server's words alone.
std::string plain_error_text(std::string_view text);

}  // namespace tovren::ui
