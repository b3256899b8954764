// The open conversation's rows, patched refresh after refresh, against the rows a build from
// scratch gives: random sequences of what refreshes bring (arrivals, a newest page that keeps its
// length and loses its first messages, the user's own rows waiting, accepted, failed and echoed,
// edits, deletions, reactions, replies), with the page made ready off the UI thread or not, and the
// list model's signals checked as a view would take them.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <random>

#include "ui/root/session_refresh.h"
#include "ui/timeline/page_changes.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/timeline/timeline_view.h"
#include "ui/test_seams.h"

namespace tovren::ui::timeline_rows_sequence_test {
namespace {

const std::string room_id = "!room:x";
const std::string me = "@me:x";

ChatMessage message(std::string id, std::int64_t minute, const std::string& sender) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = sender;
  m.sender_display_name = sender == me ? "Me" : sender.substr(1, sender.find(':') - 1);
  m.event_type = "m.room.message";
  m.body = "hello " + m.event_id;
  m.timestamp = std::to_string(1'700'000'000'000 + minute * 60'000);
  return m;
}

RootState open_room() {
  RootState state;
  RoomSummary room;
  room.id = room_id;
  room.name = "Room";
  state.replace_room_list({room});
  state.selected_room_id = room_id;
  state.own_user_id = me;
  state.loops.healthy_at_last_refresh = true;
  return state;
}

// One refresh round bringing `page`, made ready as the refresh loop does (or compared in the step).
void refresh(RootState& state, std::vector<ChatMessage> page, bool prepared) {
  SyncRound round{nullptr, state.rooms, {}, true, MessagePage{room_id, std::move(page), false, 0}};
  if (prepared) {
    round.pending_rows = draft_ui::pending_rows_of_page(state);
    prepare_sync_page(round, state.timeline.messages);
  }
  RootUpdate update(state);
  apply_sync_refresh(update, std::move(round));
}

std::string keys_of(const std::vector<MessageRowData>& rows) {
  std::string keys;
  for (const MessageRowData& row : rows) keys += row.key + " ";
  return keys;
}

// A conversation that refreshes bring on, and the user's own rows in it.
struct Conversation {
  RootState state = open_room();
  std::vector<ChatMessage> page;
  std::vector<std::string> waiting;  // transaction ids of the own rows not echoed yet
  std::vector<std::string> echoed_by_id;  // echoed under their event id, the send's answer not in yet
  std::int64_t minute = 0;
  std::uint64_t next = 0;
  std::mt19937 random;

  explicit Conversation(unsigned seed) : random(seed) {
    for (int i = 0; i < 12; ++i) page.push_back(arrived());
  }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
  ChatMessage arrived() {
    static const std::vector<std::string> senders{"@bob:x", "@carol:x", "@dave:x", me};
    ChatMessage m = message("$m" + std::to_string(next++), ++minute, senders[pick(senders.size())]);
    if (!page.empty() && pick(4) == 0) m.reply_to = page[pick(page.size())].event_id;
    return m;
  }
  ChatMessage& any() { return page[pick(page.size())]; }

  // One change, as a refresh or the user's send brings it; the refresh follows unless it is a send's.
  std::string step() {
    switch (pick(11)) {
      case 0:
      case 1:
        page.push_back(arrived());
        return "arrival";
      case 2:
        // The newest page keeps its length: its first messages leave as new ones come.
        page.push_back(arrived());
        page.erase(page.begin());
        return "arrival, first dropped";
      case 3:
        if (page.size() > 4) page.erase(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(1 + pick(3)));
        return "first rows dropped";
      case 4: {
        ChatMessage& m = any();
        m.body = "edited " + std::to_string(next++);
        m.edited = true;
        return "edit";
      }
      case 5: {
        ChatMessage& m = any();
        m.redacted = true;
        m.body.clear();
        m.reactions.clear();
        return "deletion";
      }
      case 6: {
        ChatMessage& m = any();
        if (!m.reactions.empty() && pick(2) == 0) m.reactions.pop_back();
        else m.reactions.push_back(ChatReaction{pick(2) ? "👍" : "🎉", {"$r" + std::to_string(next++)}, {pick(2) ? me : "@bob:x"}});
        return "reaction";
      }
      case 7: {
        // The user sends: the row waits at the end (now and then with an earlier time, among the others).
        const std::string transaction = "t" + std::to_string(next++);
        ChatMessage row = message("", pick(5) == 0 ? minute - 3 : minute + 1, me);
        row.transaction_id = transaction;
        row.pending = true;
        draft_ui::add_pending_row(state, room_id, row);
        waiting.push_back(transaction);
        return "own row";
      }
      case 8:
        if (!waiting.empty() || !echoed_by_id.empty()) {
          // Any row still waiting, or one whose echo came under its event id before the send's answer.
          const std::size_t at = pick(waiting.size() + echoed_by_id.size());
          const std::string transaction = at < waiting.size() ? waiting[at] : echoed_by_id[at - waiting.size()];
          draft_ui::mark_send_accepted(state, room_id, transaction, "$sent-" + transaction);
          if (at >= waiting.size()) echoed_by_id.erase(echoed_by_id.begin() + static_cast<std::ptrdiff_t>(at - waiting.size()));
          return at < waiting.size() ? "own row accepted" : "own row accepted after its echo";
        }
        return "nothing";
      case 9:
        if (!waiting.empty()) {
          state.timeline.send_states[waiting.back()].error = "Boom";
          return "own row failed";
        }
        return "nothing";
      default:
        if (!waiting.empty()) {
          // The echo of any waiting row (not only the oldest): with the transaction id, or now and then
          // only under the event id the send was (or will be) given.
          const std::size_t at = pick(waiting.size());
          const std::string transaction = waiting[at];
          waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(at));
          if (pick(4) == 0) {
            page.push_back(message("$sent-" + transaction, ++minute, me));
            const SendState& send = state.timeline.send_states[transaction];
            if (!send.event_id) echoed_by_id.push_back(transaction);
            return send.event_id ? "echo under the accepted id" : "echo under its id before the answer";
          }
          ChatMessage echo = message("$echo-" + transaction, ++minute, me);
          echo.transaction_id = transaction;
          page.push_back(echo);
          return at == 0 ? "echo" : "echo out of order";
        }
        page.push_back(arrived());
        return "arrival";
    }
  }
};

TEST(TimelineRowsSequence, PatchedRowsAreTheRowsOfAFreshBuildThroughRandomRefreshes) {
  std::size_t patched = 0, steps = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Conversation c(seed);
    const bool always_prepared = seed % 3 == 0, never_prepared = seed % 3 == 1;
    refresh(c.state, c.page, true);
    Timeline timeline;
    QAbstractItemModelTester tester(timeline.messages(), QAbstractItemModelTester::FailureReportingMode::Warning);
    timeline.set_snapshot(build_timeline_snapshot(c.state));
    for (int i = 0; i < 60; ++i) {
      const std::string what = c.step();
      const bool prepared = always_prepared || (!never_prepared && c.pick(2) == 0);
      refresh(c.state, c.page, prepared);
      const TimelineSnapshot next = build_timeline_snapshot(c.state);
      const std::size_t builds = timeline.full_row_builds();
      timeline.set_snapshot(next);
      if (timeline.full_row_builds() == builds) ++patched;
      ++steps;
      Timeline fresh;
      fresh.set_snapshot(next);
      ASSERT_TRUE(timeline.row_model().rows() == fresh.row_model().rows())
          << "seed " << seed << " step " << i << " (" << what << (prepared ? ", prepared" : "") << "): "
          << keys_of(timeline.row_model().rows()) << "/ " << keys_of(fresh.row_model().rows());
      ASSERT_EQ(timeline.messages()->rowCount(), static_cast<int>(next.messages->size()));
    }
  }
  // Most refreshes are followed without building every row again.
  EXPECT_GT(patched, steps / 2);
}

// The refreshes of one arriving message are followed row by row, with the page made ready as the
// refresh loop makes it: only the new row goes in, a dropped first row goes out, and no other row is
// built again but those that show what changed.
TEST(TimelineRowsSequence, OneArrivingMessageTouchesOnlyItsRows) {
  struct Case {
    const char* name;
    bool waiting;      // the user's own message waits at the end
    bool keep_length;  // the page loses its first message
    bool echo;         // the arriving message is the own row's echo
    int removed, changed;
  };
  const std::vector<Case> cases{
      {"an arrival", false, false, false, 0, 0},
      {"an arrival under a waiting own row", true, false, false, 0, 0},
      // The new first row shows its header, and the quote of the message that left says it is not loaded.
      {"an arrival with the first row dropped", false, true, false, 1, 2},
      {"both", true, true, false, 1, 2},
      {"the own row's echo", true, false, true, 1, 0},
      {"the own row's echo with the first row dropped", true, true, true, 2, 2},
  };
  for (const Case& k : cases) {
    RootState state = open_room();
    std::vector<ChatMessage> page;
    for (int i = 0; i < 20; ++i) page.push_back(message("$m" + std::to_string(i), i, "@bob:x"));
    page[15].reply_to = page[0].event_id;  // quotes the message that leaves
    if (k.waiting) {
      ChatMessage row = message("", 100, me);
      row.transaction_id = "t1";
      row.pending = true;
      draft_ui::add_pending_row(state, room_id, row);
    }
    refresh(state, page, true);
    Timeline timeline;
    timeline.set_snapshot(build_timeline_snapshot(state));
    ChatMessage arriving = message("$new", 50, k.echo ? me : "@bob:x");
    if (k.echo) arriving.transaction_id = "t1";
    page.push_back(arriving);
    if (k.keep_length) page.erase(page.begin());
    refresh(state, page, true);
    const TimelineSnapshot next = build_timeline_snapshot(state);
    ASSERT_TRUE(next.message_changes) << k.name;
    const std::size_t builds = timeline.full_row_builds();
    timeline.set_snapshot(next);
    EXPECT_EQ(timeline.full_row_builds(), builds) << k.name;
    const ListChangeCounts& changes = timeline.row_model().last_changes();
    EXPECT_EQ(changes.inserted, 1) << k.name;
    EXPECT_EQ(changes.removed, k.removed) << k.name;
    EXPECT_EQ(changes.changed, k.changed) << k.name;
    Timeline fresh;
    fresh.set_snapshot(next);
    EXPECT_TRUE(timeline.row_model().rows() == fresh.row_model().rows()) << k.name;
  }
}

// The user's own rows coming and their sends taken between refreshes: the list follows the one shown
// before where those rows are, so only their rows go in or are built again (with the header of the
// row under a changed one), and no other row is compared or built.
TEST(TimelineRowsSequence, OwnRowsSentAndTakenTouchOnlyTheirRows) {
  struct Case {
    const char* name;
    int waiting;           // own rows waiting before
    bool send;             // the user sends one more
    int accept;            // the waiting row whose send is taken (-1: none)
    int inserted, changed;
  };
  const std::vector<Case> cases{
      {"the first own row", 0, true, -1, 1, 0},
      {"a second own row under the first", 1, true, -1, 1, 0},
      {"the only row's send taken", 1, false, 0, 0, 1},
      {"the first of two rows taken", 2, false, 0, 0, 1},
      {"the last of two rows taken", 2, false, 1, 0, 1},
  };
  for (const Case& k : cases) {
    RootState state = open_room();
    std::vector<ChatMessage> page;
    for (int i = 0; i < 20; ++i) page.push_back(message("$m" + std::to_string(i), i, i == 5 ? me : "@bob:x"));
    auto send = [&](int n) {
      ChatMessage row = message("", 100 + n, me);
      row.transaction_id = "t" + std::to_string(n);
      row.pending = true;
      draft_ui::add_pending_row(state, room_id, row);
    };
    for (int i = 0; i < k.waiting; ++i) send(i);
    refresh(state, page, true);
    Timeline timeline;
    const TimelineSnapshot shown = build_timeline_snapshot(state);
    timeline.set_snapshot(shown);
    if (k.send) send(k.waiting);
    if (k.accept >= 0) draft_ui::mark_send_accepted(state, room_id, "t" + std::to_string(k.accept), "$sent");
    const TimelineSnapshot next = build_timeline_snapshot(state);
    ASSERT_TRUE(timeline::changes_lead_from(next.message_changes.get(), shown.messages, next.messages)) << k.name;
    const std::size_t builds = timeline.full_row_builds();
    timeline.set_snapshot(next);
    EXPECT_EQ(timeline.full_row_builds(), builds) << k.name;
    const ListChangeCounts& changes = timeline.row_model().last_changes();
    EXPECT_EQ(changes.inserted, k.inserted) << k.name;
    EXPECT_EQ(changes.removed, 0) << k.name;
    EXPECT_EQ(changes.changed, k.changed) << k.name;
    Timeline fresh;
    fresh.set_snapshot(next);
    EXPECT_TRUE(timeline.row_model().rows() == fresh.row_model().rows()) << k.name;
  }
}

}  // namespace
}  // namespace tovren::ui::timeline_rows_sequence_test
