/*
 * Decides how long a text stays on the status line and what replaces it. follow_status_notice
 * compares the line with the watch left by the previous push: a new text starts the clock, and an
 * expired notice, or one from another room, gives way to resting_status_text. A notice ends only
 * inside such a call, so another must follow once the returned time has passed. The error and
 * empty-list texts are built from their input alone and change no state.
 */
#include "ui/app/status_notice.h"

#include "ui/app/root_state.h"

namespace tovren::ui {

namespace {

// Work still going on: its outcome replaces the text.
bool is_progress(const std::string& text) { return text.ends_with("…") || text.ends_with("..."); }

// A missing status counts as connected, and so does Syncing, so the resting text stays up during a
// sync.
bool connection_denied(const RootState& state) {
  const auto& status = state.loops.connection_status;
  return status && status->kind != ConnectionStatus::Kind::Syncing;
}

std::string connected_text(const RootState& state) { return "Connected as " + state.own_user_id; }

std::optional<std::string_view> errcode_sentence(std::string_view errcode) {
  struct Plain {
    std::string_view code, sentence;
  };
  static constexpr Plain table[] = {
      {"M_UNKNOWN_TOKEN", "The server no longer accepts this session; sign in again"},
      {"M_MISSING_TOKEN", "The server no longer accepts this session; sign in again"},
      {"M_USER_DEACTIVATED", "This account has been deactivated"},
      {"M_LIMIT_EXCEEDED", "The server is busy; try again in a moment"},
      {"M_RESOURCE_LIMIT_EXCEEDED", "The server has reached its limits; try again later"},
      {"M_TOO_LARGE", "The server refused it as too large"},
      {"M_UNRECOGNIZED", "The server does not support this"},
      {"M_BAD_JSON", "The server could not read the request"},
      {"M_NOT_JSON", "The server could not read the request"},
  };
  for (const Plain& p : table)
    if (p.code == errcode) return p.sentence;
  return std::nullopt;
}

}  // namespace

std::string resting_status_text(const RootState& state) {
  if (!state.session || state.own_user_id.empty() || connection_denied(state)) return {};
  return connected_text(state);
}

std::optional<std::chrono::milliseconds> follow_status_notice(RootState& state, std::optional<StatusNotice>& watch,
                                                              std::chrono::steady_clock::time_point now) {
  // The sign-in screen's line belongs to the sign-in steps, which replace it themselves.
  if (!state.workspace_shown()) {
    watch.reset();
    return std::nullopt;
  }
  const std::string& text = state.status_text;
  // Tested before the notice rules, or the resting text would itself be timed and rewritten at
  // each expiry.
  if (!state.own_user_id.empty() && text == connected_text(state)) {
    if (connection_denied(state)) state.status_text.clear();
    watch.reset();
    return std::nullopt;
  }
  if (text.empty() || is_progress(text)) {
    watch.reset();
    return std::nullopt;
  }
  // The text identifies the notice: the same words set again while watched keep their first start
  // time.
  if (!watch || watch->text != text) {
    watch = StatusNotice{text, state.selected_room_id, now};
    return notice_lifetime;
  }
  // With 2500 ms gone in the same room, 6000 - 2500 = 3500 ms are left; a room change ends the
  // notice whatever the time.
  const auto shown_for = std::chrono::duration_cast<std::chrono::milliseconds>(now - watch->shown_at);
  if (watch->room_id == state.selected_room_id && shown_for < notice_lifetime) return notice_lifetime - shown_for;
  state.status_text = resting_status_text(state);
  state.status_report.reset();
  watch.reset();
  return std::nullopt;
}

std::optional<std::string> connection_empty_text(const RootState& state) {
  const auto& status = state.loops.connection_status;
  if (!status) return std::nullopt;
  switch (status->kind) {
    case ConnectionStatus::Kind::Syncing: return "Syncing rooms… Cached conversations are available while you wait.";
    case ConnectionStatus::Kind::Offline: return "Offline — no cached conversations here. Retry when your connection returns.";
    case ConnectionStatus::Kind::SignInRequired: return "This session has expired. Sign in again to update your conversations.";
  }
  return std::nullopt;
}

// "Join failed: M_LIMIT_EXCEEDED: Slow down" becomes "Join failed: The server is busy; try again
// in a moment", while "M_FORBIDDEN: Not allowed", whose code is not in the table, becomes "Not
// allowed".
std::string plain_error_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const bool piece_start = i == 0 || (i >= 2 && text.substr(i - 2, 2) == ": ");
    if (piece_start && text.substr(i, 2) == "M_") {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= 'A' && text[j] <= 'Z') || text[j] == '_')) ++j;
      // At least one character must follow "M_", and the code must end the text or meet a ": ";
      // otherwise it is copied as ordinary text.
      const bool whole_code = j > i + 2 && (j == text.size() || text.substr(j, 2) == ": ");
      if (whole_code) {
        const std::size_t words = j == text.size() ? j : j + 2;
        if (const auto sentence = errcode_sentence(text.substr(i, j - i))) {
          out += *sentence;
          // Skips the server's words up to the next ": ", which is then copied, so a code after it
          // is recognised too.
          const std::size_t words_end = text.find(": ", words);
          i = words_end == std::string_view::npos ? text.size() : words_end;
          continue;
        }
        // An unlisted code with no words after it is kept, as dropping it would leave nothing to
        // read.
        if (words < text.size()) {
          i = words;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace tovren::ui
