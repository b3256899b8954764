// The quick switcher's shortcut on the root state: open and close, the layers that keep it as it
// is or keep it from opening, and the opening list (most recent first, then names, at most 50).
// Closing plays no exit here (reduced motion), so it is closed at once.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/keyboard/quick_switch_toggle.h"
#include "ui/quick_switch/quick_switch_candidates.h"
#include "ui/app/root_update.h"

namespace tovren::ui::quick_switch_toggle_test {
namespace {

RoomSummary room(std::string id, std::string name, std::uint64_t activity) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.latest_activity = activity;
  return r;
}

// Keeps the order of the entries, which is what the tests here compare.
std::vector<std::string> ids(const std::vector<QuickSwitchCandidate>& entries) {
  std::vector<std::string> out;
  for (const QuickSwitchCandidate& c : entries) out.push_back(c.room_id);
  return out;
}

TEST(QuickSwitchToggle, OpensEmptiedWithTheFirstRoomSelectedAndClosesOnTheSecondPress) {
  SignedInRoot root;
  root.state.settings.appearance.reduce_motion = true;
  root.state.replace_room_list({room("!a:x", "Alpha", 1), room("!b:x", "Beta", 5)});
  // Leftovers of an earlier use: opening must clear the query and move the highlight back to row
  // 0, which could not be seen from a default state.
  root.state.quick_switch.query = "old";
  root.state.quick_switch.highlighted = 1;
  RootUpdate u(root.state);
  EXPECT_EQ(toggle_quick_switch(u, {}), QuickSwitchToggle::Opened);
  EXPECT_TRUE(root.state.layers.quick_switcher);
  EXPECT_EQ(root.state.quick_switch.query, "");
  EXPECT_EQ(root.state.quick_switch.highlighted, 0u);
  // Beta comes first by its activity of 5 against 1, although Alpha was added first and precedes
  // it by name.
  EXPECT_EQ(ids(root.state.quick_switch.results), (std::vector<std::string>{"!b:x", "!a:x"}));
  EXPECT_EQ(u.focus_target, std::optional<std::string>("quick-switch-input")) << "the emptied query takes the keyboard";
  EXPECT_EQ(toggle_quick_switch(u, {}), QuickSwitchToggle::Closed);
  EXPECT_FALSE(root.state.layers.quick_switcher);
}

TEST(QuickSwitchToggle, LayersThatHoldTheWindowKeepItAsItIsAndOthersKeepItShut) {
  struct Case {
    const char* what;
    std::function<void(RootState&)> set;
    QuickSwitchWindow window;
    bool keeps_an_open_switcher;  // else only the opening is refused
  };
  // The first three cases refuse the shortcut whether the switcher is open or shut. The others
  // refuse only the opening, so a switcher that is already open can still be closed. Mode 0 of the
  // space dialog counts as an open menu, not as none.
  const Case cases[] = {
      {"share-source picker", [](RootState& s) { s.layers.share_source_picker = true; }, {}, true},
      {"user profile popup", [](RootState& s) { s.layers.user_profile_popup = true; }, {}, true},
      {"ringing call", [](RootState&) {}, {.incoming_call = true}, true},
      {"a kit dialog", [](RootState&) {}, {.kit_dialog_open = true}, false},
      {"verification", [](RootState& s) { s.layers.verification = true; }, {}, false},
      {"add-space menu", [](RootState& s) { s.layers.space_dialog_mode = 0; }, {}, false},
      {"room settings", [](RootState& s) { s.layers.room_settings = true; }, {}, false},
      {"no session", [](RootState& s) { s.session.reset(); }, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignedInRoot root;
    root.state.settings.appearance.reduce_motion = true;
    c.set(root.state);
    RootUpdate u(root.state);
    EXPECT_EQ(toggle_quick_switch(u, c.window), QuickSwitchToggle::Refused);
    EXPECT_FALSE(root.state.layers.quick_switcher);
    // Set by hand because the toggle has just refused to open it. The second press then meets an
    // open switcher under the same blocking layer.
    root.state.layers.quick_switcher = true;
    EXPECT_EQ(toggle_quick_switch(u, c.window), c.keeps_an_open_switcher ? QuickSwitchToggle::Refused : QuickSwitchToggle::Closed);
    EXPECT_EQ(root.state.layers.quick_switcher, c.keeps_an_open_switcher);
  }
}

TEST(QuickSwitchToggle, TheOpeningListsTheFiftyMostRecentRoomsThenByLowerCaseName) {
  std::vector<RoomSummary> rooms;
  // The activity equals the number in the name, so the later rooms are the more recent ones.
  for (std::uint64_t i = 0; i < 60; ++i) rooms.push_back(room("!r" + std::to_string(i) + ":x", "Room " + std::to_string(i), i));
  rooms.push_back(room("!beta:x", "Beta", 100));
  rooms.push_back(room("!alpha:x", "alpha", 100));
  // "!same2:x" is added before "!same1:x", and Beta before alpha, so keeping the insertion order
  // would fail the checks below.
  rooms.push_back(room("!same2:x", "Same", 99));
  rooms.push_back(room("!same1:x", "same", 99));
  SignedInRoot root;
  root.state.replace_room_list(rooms);
  RootUpdate u(root.state);
  ASSERT_EQ(toggle_quick_switch(u, {}), QuickSwitchToggle::Opened);
  // The total counts the 60 numbered rooms and the four named ones, before the cut to 50.
  EXPECT_EQ(root.state.quick_switch.total, 64u);
  std::vector<std::string> listed = ids(root.state.quick_switch.results);
  ASSERT_EQ(listed.size(), 50u);
  // A comparison that minds case would put "Beta" first, as capital letters sort before small
  // ones.
  EXPECT_EQ(listed[0], "!alpha:x") << "alpha before Beta at the same time";
  EXPECT_EQ(listed[1], "!beta:x");
  EXPECT_EQ(listed[2], "!same1:x") << "equal names by room id";
  EXPECT_EQ(listed[3], "!same2:x");
  EXPECT_EQ(listed[4], "!r59:x");
  // The four named rooms leave 46 places, which the numbered rooms fill from 59 down to 14.
  EXPECT_EQ(listed.back(), "!r14:x");
}

}  // namespace
}  // namespace tovren::ui::quick_switch_toggle_test
