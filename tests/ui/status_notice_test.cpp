// The status line's notices: a failure said in plain words (homeserver error codes become
// sentences or give way to the server's own words, wherever in the chain of causes they stand;
// other texts stay as they are), and the watch that ends a notice after its time, on a room switch,
// and leaves work in progress and the resting line alone.
#include "ui/app/status_notice.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/error.h"
#include "ui/app/root_state.h"

namespace tovren::ui::status_notice_test {
namespace {

TEST(ErrorText, HomeserverCodesAreSaidInPlainWords) {
  struct Case {
    Error error;
    const char* said;
  };
  const Case cases[] = {
      {Error("Could not save read state", {"M_UNKNOWN_TOKEN: Unknown refresh token"}),
       "Could not save read state: The server no longer accepts this session; sign in again"},
      {Error("Could not save read state: M_UNKNOWN_TOKEN: Unknown refresh token"),
       "Could not save read state: The server no longer accepts this session; sign in again"},
      {Error("Could not kick member", {"M_FORBIDDEN: You don't have permission to kick this user"}),
       "Could not kick member: You don't have permission to kick this user"},
      {Error("Upload failed", {"M_TOO_LARGE: too big", "while sending"}), "Upload failed: The server refused it as too large: while sending"},
      {Error("M_LIMIT_EXCEEDED: Too many requests"), "The server is busy; try again in a moment"},
      // A code alone keeps its name; words that only look like a code are words.
      {Error("Refused", {"M_FORBIDDEN"}), "Refused: M_FORBIDDEN"},
      {Error("the key M_ABC: was seen"), "the key M_ABC: was seen"},
      {Error("Room refresh failed", {"connection refused"}), "Room refresh failed: connection refused"},
      {Error("Failed", {"M_: x"}), "Failed: M_: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_error_text(c.error.full_text()), c.said) << c.error.text;
}

TEST(StatusNotice, ANoticeEndsAfterItsTimeOrOnARoomSwitchAndWorkInProgressStays) {
  using namespace std::chrono_literals;
  RootState state;
  state.session = std::shared_ptr<matrix::SessionHandle>(reinterpret_cast<matrix::SessionHandle*>(8), [](auto*) {});
  state.own_user_id = "@alice:hs";
  state.selected_room_id = "!a:hs";
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  std::optional<StatusNotice> watch;

  state.status_text = "Message edited";
  EXPECT_EQ(follow_status_notice(state, watch, t0), notice_lifetime);
  EXPECT_EQ(follow_status_notice(state, watch, t0 + 2s), notice_lifetime - 2s);
  EXPECT_EQ(state.status_text, "Message edited");
  EXPECT_EQ(follow_status_notice(state, watch, t0 + notice_lifetime), std::nullopt);
  EXPECT_EQ(state.status_text, "Connected as @alice:hs");

  state.status_text = "Message link copied";
  follow_status_notice(state, watch, t0 + 10s);
  state.selected_room_id = "!b:hs";
  EXPECT_EQ(follow_status_notice(state, watch, t0 + 11s), std::nullopt);
  EXPECT_EQ(state.status_text, "Connected as @alice:hs") << "another room opened";

  // Set in the same step that opened a room, it belongs to that room.
  state.status_text = "Chat opened";
  state.selected_room_id = "!c:hs";
  follow_status_notice(state, watch, t0 + 12s);
  EXPECT_EQ(follow_status_notice(state, watch, t0 + 13s), notice_lifetime - 1s);

  for (const char* working : {"Leaving Lobby…", "Downloading cat.png..."}) {
    state.status_text = working;
    EXPECT_EQ(follow_status_notice(state, watch, t0 + 20s), std::nullopt);
    EXPECT_EQ(follow_status_notice(state, watch, t0 + 60s), std::nullopt);
    EXPECT_EQ(state.status_text, working);
  }

  // A refused session: the resting line claims no connection.
  state.status_text = "Connected as @alice:hs";
  state.loops.connection_status = ConnectionStatus{ConnectionStatus::Kind::SignInRequired, {}};
  follow_status_notice(state, watch, t0 + 70s);
  EXPECT_EQ(state.status_text, "");
  EXPECT_EQ(resting_status_text(state), "");
  state.loops.connection_status = ConnectionStatus{ConnectionStatus::Kind::Syncing, {}};
  EXPECT_EQ(resting_status_text(state), "Connected as @alice:hs");

  // The sign-in screen's line is the sign-in steps' own.
  RootState signed_out;
  signed_out.status_text = "Choose a saved account or sign in below";
  EXPECT_EQ(follow_status_notice(signed_out, watch, t0), std::nullopt);
  EXPECT_EQ(follow_status_notice(signed_out, watch, t0 + 1min), std::nullopt);
  EXPECT_EQ(signed_out.status_text, "Choose a saved account or sign in below");
}

}  // namespace
}  // namespace tovren::ui::status_notice_test
