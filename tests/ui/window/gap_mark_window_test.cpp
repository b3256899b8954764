// A gap in the open room's history: while its messages are still loading the timeline marks it,
// and an event inside it that no reader should hold (nested far too deep, or too large for a page
// of history of its own) keeps none of the messages around it from showing once the gap fills.
#include <QQuickItem>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "matrix/test_seams.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::testing {
namespace gap_mark_window_test {

std::string gap_body(int i) { return "After the odd one " + std::to_string(i); }

// The bodies of the open room's rows that came after the odd event, in the order drawn.
std::vector<std::string> rows_after(WindowSession& session) {
  std::vector<std::string> out;
  for (const auto& row : session.root()->timeline()->row_model().rows())
    if (row.message.body.rfind("After the odd one ", 0) == 0) out.push_back(row.message.body);
  return out;
}

// The bound a page of history may take, for the clients made while it lives.
struct PageBound {
  explicit PageBound(qint64 bytes) { matrix::set_history_page_bytes(bytes); }
  ~PageBound() { matrix::set_history_page_bytes(0); }
  PageBound(const PageBound&) = delete;
  PageBound& operator=(const PageBound&) = delete;
};

struct OddEvent {
  const char* name;
  nlohmann::json content;
  qint64 page_bytes;  // the bound of a page of history (0: the program's own)
};

std::vector<OddEvent> odd_events() {
  nlohmann::json deep = nlohmann::json::array();
  for (int i = 1; i < 300; ++i) deep = nlohmann::json::array({std::move(deep)});
  return {
      {"nested 300 levels deep", {{"msgtype", "m.text"}, {"body", "The odd one"}, {"n", deep}}, 0},
      // As a page of history holding a single event past the 128 MB a page may take.
      {"too large for a page of its own", {{"msgtype", "m.text"}, {"body", "The odd one"}, {"pad", std::string(400 * 1024, 'p')}},
       256 * 1024},
  };
}

TEST(GapMarkWindow, AGapIsMarkedWhileItLoadsAndAnOddEventInItHoldsBackNothing) {
  for (const OddEvent& odd : odd_events()) {
    SCOPED_TRACE(odd.name);
    PageBound bound(odd.page_bytes);
    WindowSession session({.homeserver = true});
    TestHomeserver& hs = session.homeserver();
    TestUser bob = hs.register_user("bob", "pw-bob");
    std::string room = hs.create_room(bob, {{"name", "Lobby"}});
    TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
    hs.send_message(bob, room, "Welcome, everyone.");
    open_room(session, room, QStringLiteral("Lobby"));
    session.wait_for_text(QStringLiteral("Welcome, everyone."));
    session.wait_for(QStringLiteral("timeline-gap-mark"), "visible", false);

    // The window's next sync is held while bob sends the odd event and 25 messages after it; the
    // homeserver gives at most 5 events a sync, so the sync comes back with a gap, and the history
    // that fills it answers slowly.
    constexpr int count = 25;
    hs.set_config({{"sync_timeline_limit", 5}});
    hs.set_fault({{"slow_path", "/messages"}, {"slow_ms", 6000}});
    hold_syncs(session, [&] { hs.send_message(bob, room, "Just before the odd one"); });
    hs.send_event(bob, room, "m.room.message", odd.content);
    for (int i = 0; i < count; ++i) hs.send_message(bob, room, gap_body(i));
    hs.set_fault({{"hang_sync", false}});  // the slow history stays

    // The newest messages show at once, and the mark tells the rest is on its way.
    session.wait_for_text(QString::fromStdString(gap_body(count - 1)));
    session.wait_for(QStringLiteral("timeline-gap-mark"), "visible", true);
    session.wait_for(QStringLiteral("timeline-gap-mark-text"), "text", QStringLiteral("Some messages in this conversation are still loading"));
    if (odd.page_bytes == 0) session.screenshot(QStringLiteral("timeline-gap-mark"));
    hs.clear_faults();

    // The gap fills: the mark goes, and every message after the odd event shows, once, in order.
    session.wait_for(QStringLiteral("timeline-gap-mark"), "visible", false);
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) expected.push_back(gap_body(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows_after(session).size() >= expected.size(); }, 30000))
        << rows_after(session).size() << " of " << count << " messages shown";
    EXPECT_EQ(rows_after(session), expected);
    session.wait_for_text(QStringLiteral("Welcome, everyone."));
    session.wait_for_text(QStringLiteral("Just before the odd one"));
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace gap_mark_window_test
}  // namespace tovren::testing
