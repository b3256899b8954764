// The channel sidebar view announces its quick actions, its scope menu and its scope only when they
// differ: QML makes those controls again for every announcement, and the row lists make the rows
// of a new scope in two steps (the rows in view first).
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ui/rail/rail_handlers.h"
#include "ui/root/root_update.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::ui {
namespace {

std::string first_space(const RootState& state) {
  auto found = std::find_if(state.rooms.begin(), state.rooms.end(), [](const RoomSummary& r) { return r.kind == RoomKind::Space; });
  return found == state.rooms.end() ? std::string() : found->id;
}

TEST(SidebarViewSignals, OnlyWhatChangedIsAnnounced) {
  Tovren root(nullptr, nullptr, true);
  ChannelSidebar* sidebar = root.channel_sidebar();
  const std::string space = first_space(root.state());
  ASSERT_FALSE(space.empty());
  const std::string other_room = root.state().rooms.at(1).id;

  struct Case {
    const char* what;
    std::function<void(RootUpdate&)> change;
    bool renders, actions, menu, scope;
  };
  const Case cases[] = {
      {"another room selected in Home", [&](RootUpdate& u) { sidebar::open_room_by_id(u, other_room); }, true, false, false, false},
      {"the scope menu opened", [](RootUpdate& u) { sidebar::toggle_header_menu(u); }, true, false, false, false},
      {"the scope menu closed", [](RootUpdate& u) { sidebar::toggle_header_menu(u); }, true, false, false, false},
      {"a space opened", [&](RootUpdate& u) { rail::select_scope(u, space); }, true, true, true, true},
      {"the same space again", [&](RootUpdate& u) { rail::select_scope(u, space); }, false, false, false, false},
      {"back to Home", [](RootUpdate& u) { rail::select_scope(u, "home"); }, true, true, true, true},
  };
  for (const Case& c : cases) {
    QSignalSpy rendered(sidebar, &ChannelSidebar::rendered);
    QSignalSpy actions(sidebar, &ChannelSidebar::quickActionsChanged);
    QSignalSpy menu(sidebar, &ChannelSidebar::scopeMenuChanged);
    QSignalSpy scope(sidebar, &ChannelSidebar::scopeChanged);
    const QVariantList actions_before = sidebar->quick_actions();
    const QVariantList menu_before = sidebar->scope_menu();
    root.update(c.change);
    EXPECT_EQ(rendered.count() > 0, c.renders) << c.what;
    EXPECT_EQ(actions.count(), c.actions ? 1 : 0) << c.what;
    EXPECT_EQ(menu.count(), c.menu ? 1 : 0) << c.what;
    EXPECT_EQ(scope.count(), c.scope ? 1 : 0) << c.what;
    // What was not announced reads the same as before.
    if (!c.actions) EXPECT_EQ(sidebar->quick_actions(), actions_before) << c.what;
    if (!c.menu) EXPECT_EQ(sidebar->scope_menu(), menu_before) << c.what;
  }
}

}  // namespace
}  // namespace tovren::ui
