// The root's click handlers as the user meets them on the demo workspace: the room header's member
// switch hides and shows the member panel, and the panel stays as chosen when another channel opens.
#include <gtest/gtest.h>

#include "window_session.h"

namespace tovren::testing {
namespace view_handlers_window_test {

TEST(ViewHandlersWindow, TheMemberSwitchHidesAndShowsThePanelAcrossChannels) {
  WindowSession session({.demo = true});
  const QString panel = QStringLiteral("member-list");
  const QString toggle = QStringLiteral("toggle-members");
  session.wait_for(panel, "visible", true);
  session.click(toggle);
  session.wait_for(panel, "visible", false);
  session.wait_for(toggle, "active", false);

  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  session.wait_for_text(QStringLiteral("Tonight, 8pm. Bring something co-op and a questionable snack."));
  session.wait_for(panel, "visible", false);
  session.screenshot(QStringLiteral("member-panel-hidden"));

  session.click(toggle);
  session.wait_for(panel, "visible", true);
  session.wait_for(toggle, "active", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace view_handlers_window_test
}  // namespace tovren::testing
