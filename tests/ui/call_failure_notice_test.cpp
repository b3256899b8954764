// The failed call join's notice: put up once per failure, gone with the failure, and an action that
// acts only on the failure it was put up for, while its room is listed.
#include <gtest/gtest.h>

#include "ui/app/root_state.h"
#include "ui/banners/banners_handlers.h"
#include "ui/banners/banners_snapshot.h"
#include "ui/banners/call_failure_notice.h"

namespace tovren::ui::call_failure_notice_test {
namespace {

CallError failure(std::uint64_t serial, bool permission_denied = false, std::string room_id = "!chat:x") {
  CallError e;
  e.call_id = 3;
  e.room_id = std::move(room_id);
  e.room_name = "Bob";
  e.message = "Could not join the call: no focus";
  e.permission_denied = permission_denied;
  e.serial = serial;
  return e;
}

RootState listed(std::vector<std::string> room_ids) {
  RootState state;
  std::vector<RoomSummary> rooms;
  for (std::string& id : room_ids) {
    RoomSummary room;
    room.id = std::move(id);
    room.membership = "join";
    rooms.push_back(std::move(room));
  }
  state.replace_room_list(std::move(rooms));
  return state;
}

TEST(CallFailureNotice, EachFailureIsPutUpOnceAndGoesWithIt) {
  RootState state;
  EXPECT_FALSE(follow_call_failure(state.banners, std::nullopt)) << "nothing to take down";

  EXPECT_TRUE(follow_call_failure(state.banners, failure(1)));
  EXPECT_EQ(build_error_notice_snapshot(state),
            (ErrorNoticeSnapshot{"Could not join the call: no focus", "Could not join Bob", "call-failure-action", "Retry join", 1}));

  // Closed by the user, the same failure does not come back on the next renders.
  RootUpdate close(state);
  dismiss_notice(close);
  EXPECT_FALSE(follow_call_failure(state.banners, failure(1)));
  EXPECT_EQ(build_error_notice_snapshot(state), ErrorNoticeSnapshot{});

  // A new failure of the same room and attempt text is a new notice.
  EXPECT_TRUE(follow_call_failure(state.banners, failure(2, true)));
  EXPECT_EQ(build_error_notice_snapshot(state).action_label, "Room permissions");
  EXPECT_EQ(build_error_notice_snapshot(state).call_failure_serial, 2u);

  // The failure goes (a join started): the notice goes, and nothing stays reported.
  EXPECT_TRUE(follow_call_failure(state.banners, std::nullopt));
  EXPECT_EQ(build_error_notice_snapshot(state), ErrorNoticeSnapshot{});
  EXPECT_FALSE(state.banners.reported_call_failure.has_value());
  EXPECT_FALSE(follow_call_failure(state.banners, std::nullopt));
}

TEST(CallFailureNotice, StandsOverThePendingNoticeWhichShowsOnceItIsClosed) {
  RootState state;
  state.pending_notice = "Could not save read status: offline. Try again from the conversation menu.";
  follow_call_failure(state.banners, failure(4));
  EXPECT_EQ(build_error_notice_snapshot(state).title, "Could not join Bob");
  RootUpdate close(state);
  dismiss_notice(close);
  EXPECT_EQ(build_error_notice_snapshot(state), ErrorNoticeSnapshot{*state.pending_notice});
  dismiss_notice(close);
  EXPECT_EQ(build_error_notice_snapshot(state), ErrorNoticeSnapshot{});
}

TEST(CallFailureNotice, ThePressActsOnlyOnTheFailureItWasPutUpFor) {
  using K = CallFailureAction::Kind;
  const RootState with_chat = listed({"!other:x", "!chat:x"});
  const RootState without_chat = listed({"!other:x"});
  struct Case {
    const char* what;
    const RootState* state;
    std::uint64_t pressed;
    std::optional<CallError> now;
    CallFailureAction expected;
  };
  const Case cases[] = {
      {"the same failure", &with_chat, 5, failure(5), {K::RetryJoin, "!chat:x"}},
      {"the same refused membership", &with_chat, 5, failure(5, true), {K::OpenPermissions, "!chat:x"}},
      {"the failure has gone", &with_chat, 5, std::nullopt, {}},
      {"a newer failure replaced it", &with_chat, 5, failure(6), {}},
      {"the room has left the list", &without_chat, 5, failure(5), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(call_failure_action(*c.state, c.pressed, c.now), c.expected) << c.what;
}

}  // namespace
}  // namespace tovren::ui::call_failure_notice_test
