// The connection banner: which status shows which title, detail and buttons, and when it hides.
#include <gtest/gtest.h>

#include "ui/banners/banners_handlers.h"
#include "ui/banners/banners_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui::connection_banner_test {
namespace {

// Each table row goes into a fresh RootState, and the snapshot built from it is compared whole, so
// a wrong button flag fails as surely as a wrong title. Rows expecting {} stand for a hidden
// banner: no status, the settings view, or no session. The second test drives the retry handler
// and reads both the state and the queued tasks.
TEST(ConnectionBanner, ShowsWhileTheSyncIsNotHealthyAndHidesOtherwise) {
  int marker = 0;  // a session the banner only tests for presence
  // The pointer shares no ownership: built on an empty shared_ptr it is non-null but deletes
  // nothing, so it may point at a local. It points at an int, so code reached from here must not
  // dereference it.
  SessionHandle session(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
  using K = ConnectionStatus::Kind;
  struct Case {
    const char* what;
    bool signed_in;
    MainView view;
    std::optional<ConnectionStatus> status;
    ConnectionBannerSnapshot expected;
  };
  const Case cases[] = {
      {"syncing", true, MainView::Home, ConnectionStatus{K::Syncing, {}},
       {true, "Connecting — syncing rooms in the background",
        "You can browse cached conversations, cancel, or forget this account while loading.", false, false}},
      {"offline", true, MainView::Conversation, ConnectionStatus{K::Offline, "connection refused"},
       {true, "Offline — showing cached conversations; retrying automatically", "connection refused", true, false}},
      {"sign-in required", true, MainView::Conversation, ConnectionStatus{K::SignInRequired, {}},
       {true, "Sign-in required", "The server no longer accepts this session. Your cached conversations are still available.",
        false, true}},
      {"healthy", true, MainView::Conversation, std::nullopt, {}},
      {"settings view", true, MainView::Settings, ConnectionStatus{K::Offline, "down"}, {}},
      {"signed out with a status left", false, MainView::Home, ConnectionStatus{K::Offline, "down"}, {}},
  };
  for (const Case& c : cases) {
    RootState state;
    if (c.signed_in) state.session = session;
    state.main_view = c.view;
    state.loops.connection_status = c.status;
    EXPECT_EQ(build_connection_banner_snapshot(state), c.expected) << c.what;
  }
}

// The update works on the state it was given, so the handler's effect is read from state itself;
// with no loop to wake, the offline status stays.
TEST(ConnectionBanner, RetryWithoutASyncLoopChangesNothing) {
  RootState state;
  state.loops.connection_status = ConnectionStatus{ConnectionStatus::Kind::Offline, "down"};
  RootUpdate update(state);
  retry_connection(update);
  EXPECT_EQ(state.loops.connection_status, (ConnectionStatus{ConnectionStatus::Kind::Offline, "down"}));
  EXPECT_TRUE(update.tasks.empty());
}

}  // namespace
}  // namespace tovren::ui::connection_banner_test
