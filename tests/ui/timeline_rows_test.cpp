// The rows the list draws for a conversation: what a row's reaction tooltip calls each sender, the
// rows after a refresh that changes some messages or adds newer ones (as if built afresh), and the
// text a row's body is drawn from.
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

#include "ui/timeline/timeline_view.h"

namespace tovren::ui::timeline_rows_test {
namespace {

// The body is the same for each message and no timestamp is set, so a test that needs times or
// distinct texts sets them itself. A display name of nullopt stands for a message that names its
// sender by user id alone.
ChatMessage message(std::string id, std::string sender, std::optional<std::string> display_name) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = std::move(sender);
  m.sender_display_name = std::move(display_name);
  m.event_type = "m.room.message";
  m.body = "hello";
  return m;
}

// Each case ends with a reaction by @carol:x on a message from @bob:x, so the name in the tooltip
// has to come from the member list or from the messages ahead of it.
TEST(TimelineRows, AReactionTooltipNamesEachSenderByTheFirstDisplayNameTheTimelineGivesThem) {
  struct Case {
    const char* name;
    std::vector<ChatMessage> before;  // the messages ahead of the reacted one
    std::vector<MemberSummary> members;
    const char* tooltip;
  };
  MemberSummary carol_member;
  carol_member.user_id = "@carol:x";
  carol_member.name = "Carol Member";
  // The order of preference the cases fix: the member list's name, then the first display name
  // present in the messages, then the user id. A message without a name does not count as the
  // first, so nullopt followed by "Caz" gives "Caz".
  const std::vector<Case> cases{
      {"first display name", {message("$1", "@carol:x", "Carol"), message("$2", "@carol:x", "Caz")}, {}, "Carol reacted with"},
      {"none before a named one", {message("$1", "@carol:x", std::nullopt), message("$2", "@carol:x", "Caz")}, {}, "Caz reacted with"},
      {"never named", {message("$1", "@carol:x", std::nullopt)}, {}, "@carol:x reacted with"},
      {"the member list first", {message("$1", "@carol:x", "Carol")}, {carol_member}, "Carol Member reacted with"},
  };
  for (const Case& c : cases) {
    std::vector<ChatMessage> messages = c.before;
    ChatMessage reacted = message("$r", "@bob:x", "Bob");
    reacted.reactions.push_back(ChatReaction{"👍", {"$e1"}, {"@carol:x"}});
    messages.push_back(reacted);
    TimelineSnapshot snapshot;
    snapshot.members = c.members;
    snapshot.messages = std::make_shared<const std::vector<ChatMessage>>(messages);
    const std::vector<MessageRowData> rows = build_message_rows(messages, snapshot);
    // An assertion rather than an expectation, because front() on an empty list of reactions would
    // be undefined.
    ASSERT_EQ(rows.back().reactions.size(), 1u) << c.name;
    // rfind with position 0 can match only at the start, so this is a prefix check: what follows
    // "reacted with" in the tooltip is left open.
    EXPECT_EQ(rows.back().reactions.front().tooltip.rfind(c.tooltip, 0), 0u) << c.name << ": " << rows.back().reactions.front().tooltip;
    // Each case puts at least one message ahead of the reacted one, so the first row is never the
    // row with the reaction.
    EXPECT_TRUE(rows.front().reactions.empty()) << c.name;
  }
}

// The room id is fixed, so two snapshots made here in turn read as a refresh of one room. No
// message_changes are filled in, which leaves the view only the two message lists to tell what
// changed.
TimelineSnapshot snapshot_of(std::vector<ChatMessage> messages) {
  TimelineSnapshot snapshot;
  snapshot.room_id = "!room:x";
  snapshot.messages = std::make_shared<const std::vector<ChatMessage>>(std::move(messages));
  return snapshot;
}

// Used in failure messages to show which rows are there and in what order; it tells nothing of
// differences inside a row.
std::string keys_of(const std::vector<MessageRowData>& rows) {
  std::string keys;
  for (const MessageRowData& row : rows) keys += row.key + " ";
  return keys;
}

// Two things are held for each case: the patched rows equal those of a view that never saw the
// earlier list, and the counts of inserted, changed and removed rows are exact. The counts catch a
// refresh that reaches the right rows by touching more of them than it needs.
TEST(TimelineRows, ARefreshGivesTheRowsAFreshBuildGivesAndChangesOnlyThoseThatDiffer) {
  auto at = [](std::string id, std::string sender, std::optional<std::string> name, std::int64_t minute) {
    ChatMessage m = message(std::move(id), std::move(sender), std::move(name));
    // Timestamps are milliseconds in a string, counted from a fixed base: minute 3 gives
    // 1700000180000.
    m.timestamp = std::to_string(1'700'000'000'000 + minute * 60'000);
    return m;
  };
  // Same sender, a minute apart, so b and c follow a without headers of their own. That is why
  // deleting b also changes c, and why putting a above b changes b.
  const ChatMessage a = at("$a", "@bob:x", "Bob", 0), b = at("$b", "@bob:x", "Bob", 1), c = at("$c", "@bob:x", "Bob", 2);
  ChatMessage reply_to_b = at("$q", "@bob:x", "Bob", 3);
  reply_to_b.reply_to = "$b";
  // Keeps the event id $q, but quotes a message that is absent from the first list; when $late
  // arrives below it, the reply's row has to change too.
  ChatMessage reply_to_later = reply_to_b;
  reply_to_later.reply_to = "$late";
  ChatMessage b_edited = b;
  b_edited.body = "hello again";
  b_edited.edited = true;
  ChatMessage b_deleted = b;
  b_deleted.redacted = true;
  ChatMessage a_reacted = a;
  a_reacted.reactions.push_back(ChatReaction{"👍", {"$e1"}, {"@dave:x"}});
  // An unsent message has no event id, so the transaction id is what tells it from local_later.
  ChatMessage local = at("", "@bob:x", "Bob", 4);
  local.transaction_id = "t1";
  local.pending = true;
  ChatMessage local_later = at("", "@bob:x", "Bob", 5);
  local_later.transaction_id = "t2";
  local_later.pending = true;
  ChatMessage local_reply = local;
  local_reply.reply_to = "$d";
  struct Case {
    const char* name;
    std::vector<ChatMessage> before, after;
    int inserted, changed, removed;
  };
  // The counts include rows altered only through another message. Editing b while $q quotes it
  // changes two rows, b and the quote in $q; a message from @dave:x with a name changes the older
  // row whose reaction tooltip showed his user id. A message repeated under a loaded key adds no
  // row, and an arrival without the transaction id replaces the unsent row: one in, one out.
  const std::vector<Case> cases{
      {"a newer message", {a, b, c}, {a, b, c, at("$d", "@bob:x", "Bob", 3)}, 1, 0, 0},
      {"a newer message from someone else", {a, b}, {a, b, at("$d", "@carol:x", std::nullopt, 2)}, 1, 0, 0},
      {"a newer reply to a loaded message", {a, b, c}, {a, b, c, reply_to_b}, 1, 0, 0},
      {"a loaded message edited", {a, b, c}, {a, b_edited, c}, 0, 1, 0},
      {"an edited message a later reply quotes", {a, b, reply_to_b}, {a, b_edited, reply_to_b}, 0, 2, 0},
      {"a deleted message opens the next header", {a, b, c}, {a, b_deleted, c}, 0, 2, 0},
      {"the quoted message after its reply", {a, reply_to_later}, {a, reply_to_later, at("$late", "@bob:x", "Bob", 5)}, 1, 1, 0},
      {"a reaction from someone named only later", {a, b}, {a_reacted, b, at("$d", "@dave:x", "Dave", 3)}, 1, 1, 0},
      {"a message not sent yet", {a, b}, {a, b, local}, 1, 0, 0},
      {"a newer message above one not sent yet", {a, b, local}, {a, b, at("$d", "@bob:x", "Bob", 3), local}, 1, 0, 0},
      {"newer messages above two not sent yet", {a, local, local_later},
       {a, at("$d", "@bob:x", "Bob", 2), at("$e", "@bob:x", "Bob", 3), local, local_later}, 2, 0, 0},
      {"someone else's message above one not sent yet (its header)", {a, local}, {a, at("$d", "@carol:x", std::nullopt, 3), local}, 1, 1, 0},
      {"a newer message that a reply not sent yet quotes", {a, local_reply}, {a, at("$d", "@bob:x", "Bob", 3), local_reply}, 1, 1, 0},
      {"the message not sent yet arrived", {a, local}, {a, at("$d", "@bob:x", "Bob", 4)}, 1, 0, 1},
      {"a message gone", {a, b, c}, {a, c}, 0, 0, 1},
      {"a newer message with a loaded key", {a, b}, {a, b, a}, 0, 0, 0},
      {"an older page above", {b, c}, {a, b, c}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    Timeline timeline;
    timeline.set_snapshot(snapshot_of(c.before));
    timeline.set_snapshot(snapshot_of(c.after));
    // A view with no earlier list has nothing to patch, so its rows serve as the reference.
    Timeline fresh;
    fresh.set_snapshot(snapshot_of(c.after));
    EXPECT_TRUE(timeline.row_model().rows() == fresh.row_model().rows())
        << c.name << ": " << keys_of(timeline.row_model().rows()) << "/ " << keys_of(fresh.row_model().rows());
    // This is a reference into the row model, so the counts are checked before the next
    // set_snapshot, which may replace them.
    const ListChangeCounts& changes = timeline.row_model().last_changes();
    EXPECT_EQ(changes.inserted, c.inserted) << c.name;
    EXPECT_EQ(changes.changed, c.changed) << c.name;
    EXPECT_EQ(changes.removed, c.removed) << c.name;
    // And the refresh after it.
    std::vector<ChatMessage> later = c.after;
    // Minute 30 is later than every time used in the cases. The extra refresh shows that the first
    // one left the view's own bookkeeping right, not just its rows: a stale index or name would
    // surface here.
    later.push_back(at("$z", "@bob:x", "Bob", 30));
    timeline.set_snapshot(snapshot_of(later));
    Timeline fresh_later;
    fresh_later.set_snapshot(snapshot_of(later));
    EXPECT_TRUE(timeline.row_model().rows() == fresh_later.row_model().rows())
        << c.name << " then one more: " << keys_of(timeline.row_model().rows()) << "/ " << keys_of(fresh_later.row_model().rows());
  }
}

// A body drawn as plain text shows what its rich text would: the same characters (rich text folds
// runs of white space and trims the ends, so such bodies stay rich), and markup, links and long
// bodies stay rich text, made exactly as before.
// The rows of a room opened after another are made from its own messages alone: no name or quoted
// message of the room left reaches them.
TEST(TimelineRows, TheRowsOfTheRoomOpenedOweNothingToTheRoomLeft) {
  // Carol's display name occurs only in the first room. In the second she appears just as the
  // sender of a reaction, and $b2 quotes her message by an id which that room does not hold.
  ChatMessage carol = message("$a1", "@carol:x", "Carol in A");
  ChatMessage reacted = message("$b1", "@bob:x", "Bob");
  reacted.reactions.push_back(ChatReaction{"👍", {"$e1"}, {"@carol:x"}});
  ChatMessage reply = message("$b2", "@bob:x", "Bob");
  reply.reply_to = "$a1";
  TimelineSnapshot left = snapshot_of({carol, message("$a2", "@bob:x", "Bob")});
  // snapshot_of gives both snapshots the same room id; without separate ids the second would count
  // as a refresh of the first.
  left.room_id = "!a:x";
  TimelineSnapshot opened = snapshot_of({reacted, reply});
  opened.room_id = "!b:x";
  Timeline view;
  view.set_snapshot(left);
  view.set_snapshot(opened);
  // Built from the opened room's snapshot alone, so nothing of the room left can be in the
  // expected rows.
  const std::vector<MessageRowData> expected = build_message_rows(*opened.messages, opened);
  // Stops the test before the loop below indexes the view's rows by the expected count.
  ASSERT_EQ(keys_of(view.row_model().rows()), keys_of(expected));
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(view.row_model().rows()[i] == expected[i]) << expected[i].key;
  // Fixed values besides the comparison above: the tooltip falls back to the user id and the quote
  // to the unknown sender, as neither can be found in this room.
  EXPECT_EQ(view.row_model().rows()[0].reactions.at(0).tooltip.rfind("@carol:x reacted with", 0), 0u);
  EXPECT_EQ(view.row_model().rows()[1].reply_sender, reply_unknown_sender);
}

// A long conversation opens with its newest rows first; those rows are the whole list's rows, however
// far away the message a reply quotes or the message that names a reaction's sender is.
TEST(TimelineRows, TheRowsOfAStretchAreThoseTheWholeListGivesThem) {
  MemberSummary dora;
  dora.user_id = "@dora:x";
  dora.name = "Dora Member";
  // Has an entry in the member list, but only a blank as the name. The last case pairs it with a
  // display name far above, so a stretch must settle on the same name as the whole list.
  MemberSummary blank_named;
  blank_named.user_id = "@erin:x";
  blank_named.name = " ";
  struct Case {
    const char* name;
    std::size_t count;  // messages "$0".. oldest first
    // Applied after the plain messages are made. std::function lets lambdas of different types,
    // some of them capturing react, sit in one table.
    std::function<void(std::vector<ChatMessage>&)> shape;
    std::vector<MemberSummary> members;
  };
  auto react = [](ChatMessage& m, std::string sender) { m.reactions.push_back(ChatReaction{"👍", {"$e" + m.event_id}, {std::move(sender)}}); };
  const std::vector<Case> cases{
      {"a reply to the oldest message, far above", 600, [](auto& ms) { ms.back().reply_to = "$0"; }, {}},
      {"a reply to a message not loaded", 600, [](auto& ms) { ms.back().reply_to = "$gone"; }, {}},
      {"an empty reply id below a row not sent yet", 600,
       [](auto& ms) {
         // The unsent row's empty event id equals the empty reply id, so a lookup by id alone
         // would pair them. The stretch has to treat this as the whole list does.
         ms[ms.size() - 3].event_id.clear();
         ms[ms.size() - 3].transaction_id = "t1";
         ms.back().reply_to = "";
       },
       {}},
      {"a reply to a message below it", 600, [](auto& ms) { ms[ms.size() - 5].reply_to = ms.back().event_id; }, {}},
      {"a reply next to one far away", 600,
       [](auto& ms) {
         // With 600 messages, row 597 quotes its neighbour 596 while row 599 quotes row 1, so
         // finding the near one must not end the search for the far one.
         ms[ms.size() - 3].reply_to = ms[ms.size() - 4].event_id;
         ms.back().reply_to = "$1";
       },
       {}},
      {"a sender named only far above", 600,
       [&](auto& ms) {
         ms[2].sender = "@carol:x";
         ms[2].sender_display_name = "Carol";
         react(ms.back(), "@carol:x");
       },
       {}},
      {"a sender first named below the stretch's start", 600,
       [&](auto& ms) {
         // The name is given at row 598 and the reaction sits at row 590. The stretch from 540 to
         // 596 holds the reaction but ends before the name, so names have to be looked for below a
         // stretch as well as above it.
         ms[ms.size() - 2].sender = "@carol:x";
         ms[ms.size() - 2].sender_display_name = "Caz";
         react(ms[ms.size() - 10], "@carol:x");
       },
       {}},
      {"a sender never named, one named by the members, one with a blank member name", 600,
       [&](auto& ms) {
         // Three ways to a name within the last three rows, so one stretch has to resolve them
         // side by side.
         react(ms.back(), "@nobody:x");
         react(ms[ms.size() - 2], "@dora:x");
         react(ms[ms.size() - 3], "@erin:x");
         ms[7].sender = "@erin:x";
         ms[7].sender_display_name = "Erin";
       },
       {dora, blank_named}},
  };
  for (const Case& c : cases) {
    std::vector<ChatMessage> messages;
    for (std::size_t i = 0; i < c.count; ++i) {
      // Even rows are Alice's without a display name, odd ones Bob's, so neighbouring rows start
      // out with different senders.
      messages.push_back(message("$" + std::to_string(i), i % 2 ? "@bob:x" : "@alice:x", i % 2 ? "Bob" : std::optional<std::string>()));
      // Distinct bodies make a quote of the wrong message show up as a difference.
      messages.back().body = "body of $" + std::to_string(i);
    }
    c.shape(messages);
    TimelineSnapshot snapshot = snapshot_of(messages);
    snapshot.members = c.members;
    // The reference for each stretch, built once per case since the messages do not change
    // afterwards.
    const std::vector<MessageRowData> whole = build_message_rows(messages, snapshot);
    // The newest rows, and a stretch in the middle (a place kept away from the newest message).
    const std::vector<std::pair<std::size_t, std::size_t>> stretches{
        {messages.size() - 50, messages.size()}, {messages.size() - 20, messages.size()}, {100, messages.size()},
        {messages.size() - 60, messages.size() - 4}, {3, 60}, {0, 1}};
    for (const auto& [from, to] : stretches) {
      // All messages are passed and from and to only choose the rows to build, with to left out:
      // 580 to 600 gives rows 580 through 599. Passing just the slice would lose the far quotes
      // and names, and the message above the first row.
      const std::vector<MessageRowData> stretch = build_message_rows(messages, snapshot, from, to);
      const std::vector<MessageRowData> expected(whole.begin() + static_cast<std::ptrdiff_t>(from),
                                                 whole.begin() + static_cast<std::ptrdiff_t>(to));
      ASSERT_EQ(stretch.size(), expected.size()) << c.name;
      for (std::size_t i = 0; i < stretch.size(); ++i)
        EXPECT_TRUE(stretch[i] == expected[i]) << c.name << " from " << from << " to " << to << ": row " << stretch[i].key << " reply \""
                                               << stretch[i].reply_body << "\" tooltip \""
                                               << (stretch[i].reactions.empty() ? "" : stretch[i].reactions[0].tooltip) << "\"";
    }
  }
}

TEST(TimelineRows, APlainBodyIsDrawnAsTheTextItsRichTextShowsAndAnyOtherBodyAsItsRichText) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> formatted;
    bool plain;
  };
  // The last two cases sit just over the limits: one character more than
  // collapsed_body_characters, and one line more than collapsed_body_lines, as the first "x" is a
  // line before the loop adds its own.
  const std::vector<Case> cases{
      {"words", "Games at eight?", std::nullopt, true},
      {"lines and an empty line", "first line\nsecond\n\nfourth", std::nullopt, true},
      {"characters HTML escapes", "a < b && c > \"d\" 'e'", std::nullopt, true},
      {"ends trimmed", "  \n padded text \n", std::nullopt, true},
      {"emoji and other scripts", "👍 Grüße, 你好", std::nullopt, true},
      {"a run of blanks", "two  blanks", std::nullopt, false},
      {"a blank ending a line", "line \nnext", std::nullopt, false},
      {"a blank starting a line", "line\n next", std::nullopt, false},
      {"a tab", "a\tb", std::nullopt, false},
      {"a carriage return", "a\r\nb", std::nullopt, false},
      {"no-break space at the end", "end\u00a0", std::nullopt, false},
      {"a link", "see https://example.org/page", std::nullopt, false},
      {"a Matrix link", "matrix:r/room:example.org", std::nullopt, false},
      {"a formatted body", "bold", std::string("<strong>bold</strong>"), false},
      {"a body longer than the collapsed length", std::string(collapsed_body_characters + 1, 'x'), std::nullopt, false},
      {"a body of more lines than a collapsed one shows", [] { std::string b = "x"; for (std::size_t i = 0; i < collapsed_body_lines; ++i) b += "\nx"; return b; }(), std::nullopt, false},
  };
  for (const Case& c : cases) {
    ChatMessage m = message("$1", "@bob:x", "Bob");
    m.body = c.body;
    m.formatted_body = c.formatted;
    Timeline timeline;
    timeline.set_snapshot(snapshot_of({m}));
    const QAbstractItemModel& model = *timeline.messages();
    // roleNames maps numbers to names, so key() looks the role up backwards, by name.
    const int role = model.roleNames().key("bodyText");
    const MessageBodyText text = model.data(model.index(0, 0), role).value<MessageBodyText>();
    ASSERT_TRUE(text.shown) << c.name;
    EXPECT_EQ(text.plain, c.plain) << c.name;
    // The rich text is made here straight from the message, apart from the view, to serve as the
    // reference for both kinds of body.
    const QString rich = QString::fromStdString(rich_text_html(message_body(m, false, {}).html, std::nullopt));
    if (!c.plain) {
      EXPECT_EQ(text.html, rich) << c.name;
      continue;
    }
    // For a plain body the html field holds bare text, so it is compared with what a document
    // shows once it has parsed the rich text: an escaped "&lt;" in the markup counts as "<".
    QTextDocument document;
    document.setHtml(rich);
    EXPECT_EQ(text.html, document.toPlainText()) << c.name;
  }
}

}  // namespace
}  // namespace tovren::ui::timeline_rows_test
