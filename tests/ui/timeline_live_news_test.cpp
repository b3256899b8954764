// The open room's news taken into the shown messages by name: new messages after the shown ones,
// changed messages in their places with their reactions, reactions attached and removed, a thread's
// summary counted from its replies, and the positions the rows redraw. Through the update step as
// the refresh loop hands the news over: the page's bookkeeping, the echoed own rows, and the page
// read left due when the news no longer fits the list.
#include <gtest/gtest.h>

#include "ui/draft_ui/pending_rows.h"
#include "ui/root/session_refresh.h"
#include "ui/timeline/live_news_apply.h"
#include "ui/test_seams.h"

namespace tovren::ui::timeline_live_news_test {
namespace {

// Checks the path of live news from notices to shown rows. live_news_wanted decides whether a pass
// can read its events by id, merge_live_news puts the events into the shown list or refuses when
// they do not fit, and apply_sync_refresh stores the result in the root state or leaves a page
// read due. The merge can be made ahead of the update step or inside it, and the tests of taken
// news run both ways. Lists are compared as short strings, which works because a message made here
// gets the body "hello " plus its id unless another is given.
ChatMessage message(std::string id, std::string body = {}) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:x";
  m.event_type = "m.room.message";
  m.timestamp = "1000";
  m.body = body.empty() ? "hello " + m.event_id : std::move(body);
  return m;
}

std::vector<ChatMessage> messages(std::initializer_list<const char*> ids) {
  std::vector<ChatMessage> out;
  for (const char* id : ids) out.push_back(message(id));
  return out;
}

ChatMessage reacted(ChatMessage m, std::vector<ChatReaction> reactions) {
  m.reactions = std::move(reactions);
  return m;
}

// The thread root is what makes this a thread reply: it counts towards the root's summary and gets
// no row in the main list.
ChatMessage reply_in(std::string id, std::string root, std::string sender) {
  ChatMessage m = message(std::move(id));
  m.thread.root = std::move(root);
  m.sender = std::move(sender);
  return m;
}

// Each row as "id" with "*" for a body changed, "(key:ids)" for its chips and "[n]" for replies.
std::string rows(const std::vector<ChatMessage>& list) {
  std::string out;
  for (const ChatMessage& m : list) {
    // A body other than the default earns the star, so $b with the body "edited" reads "$b*".
    out += m.event_id + (m.body == "hello " + m.event_id ? "" : "*");
    for (const ChatReaction& c : m.reactions) {
      out += "(" + c.key + ":";
      // Ids under one key run together: $r1 and $r3 under one chip read "$r1$r3", in the order in
      // which the chip holds them.
      for (const std::string& id : c.event_ids) out += id;
      out += ")";
    }
    // A count of zero prints nothing, so rows without replies need no suffix in the expected
    // strings.
    if (m.thread.reply_count) out += "[" + std::to_string(m.thread.reply_count) + "]";
    // The space also follows the last row, which is why the expected strings end in one.
    out += " ";
  }
  return out;
}

// Position 1 alone gives "1 ", and no positions give an empty string.
std::string positions(const std::vector<std::size_t>& changed) {
  std::string out;
  for (std::size_t i : changed) out += std::to_string(i) + " ";
  return out;
}

TEST(TimelineLiveNews, NewsTakesItsPlacesAndNamesTheRowsItChanged) {
  // $b has two chips with one reaction each, so a case can add to one key, or remove the only
  // reaction under the other and see the whole chip go.
  const std::vector<ChatMessage> shown{message("$a"), reacted(message("$b"), {{"👍", {"$r1"}, {"@a:x"}}, {"🎉", {"$r2"}, {"@c:x"}}}),
                                       message("$c")};
  LiveNews news_base;
  news_base.room_id = "!room:x";
  // Each case fills its own copy of the base, so the room id is set throughout and nothing leaks
  // from one case into the next.
  auto news = [&](auto fill) {
    LiveNews n = news_base;
    fill(n);
    return n;
  };
  ChatMessage root = message("$c");
  // The fresh copy of the root brings no count of its own, so the 2 expected for $c has to come
  // from the two replies in the news.
  root.thread.reply_count = 0;
  struct Case {
    const char* name;
    LiveNews news;
    std::string merged;   // empty: the news does not fit the list
    std::string changed;  // positions in the shown list
  };
  // Positions refer to the shown list, so appended rows are not named. An empty string beside a
  // merged list means that no row already shown was altered.
  const std::vector<Case> cases{
      {"a new message", news([](LiveNews& n) { n.new_messages = messages({"$d"}); }), "$a $b(👍:$r1)(🎉:$r2) $c $d ", ""},
      {"new messages keep the store's order", news([](LiveNews& n) { n.new_messages = messages({"$e", "$d"}); }),
       "$a $b(👍:$r1)(🎉:$r2) $c $e $d ", ""},
      {"an edit of a shown message keeps its reactions", news([](LiveNews& n) { n.replaced = {message("$b", "edited")}; }),
       "$a $b*(👍:$r1)(🎉:$r2) $c ", "1 "},
      {"an edit of a message not shown", news([](LiveNews& n) { n.replaced = {message("$z", "edited")}; }), "", ""},
      {"a reaction under a key shown", news([](LiveNews& n) { n.reactions = {{"$r3", "$b", "@d:x", "👍"}}; }),
       "$a $b(👍:$r1$r3)(🎉:$r2) $c ", "1 "},
      {"a reaction under a new key", news([](LiveNews& n) { n.reactions = {{"$r3", "$a", "@d:x", "👀"}}; }),
       "$a(👀:$r3) $b(👍:$r1)(🎉:$r2) $c ", "0 "},
      {"a reaction's redaction takes its chip away", news([](LiveNews& n) { n.removed_reactions = {{"$r2", "$b"}}; }),
       "$a $b(👍:$r1) $c ", "1 "},
      {"a reaction and its redaction", news([](LiveNews& n) {
         // Both halves arrive in one batch and cancel out. Row 0 ends as it began, so it must not
         // be named as changed.
         n.reactions = {{"$r3", "$a", "@d:x", "👀"}};
         n.removed_reactions = {{"$r3", "$a"}};
       }),
       "$a $b(👍:$r1)(🎉:$r2) $c ", ""},
      {"a reaction to a message not shown", news([](LiveNews& n) { n.reactions = {{"$r3", "$z", "@d:x", "👀"}}; }), "", ""},
      {"a message's redaction", news([](LiveNews& n) {
         // A deletion arrives as a replacement with another body and the redacted flag. The row
         // keeps its place and, as with an edit, the chips it already had.
         ChatMessage gone = message("$b", "Message deleted");
         gone.redacted = true;
         n.replaced = {gone};
       }),
       "$a $b*(👍:$r1)(🎉:$r2) $c ", "1 "},
      {"a thread reply moves its root's summary", news([&](LiveNews& n) {
         n.replaced = {root};
         n.thread_replies = {reply_in("$t1", "$c", "@a:x"), reply_in("$t2", "$c", "@d:x")};
       }),
       "$a $b(👍:$r1)(🎉:$r2) $c[2] ", "2 "},
      {"a thread reply stays out of the list", news([](LiveNews& n) { n.new_messages = {reply_in("$t1", "$a", "@a:x")}; }),
       "$a $b(👍:$r1)(🎉:$r2) $c ", ""},
      {"a duplicate notice changes nothing", news([&](LiveNews& n) {
         // The same message comes as a replacement and as a new one. An identical copy is no
         // change, and an id already shown is not appended again.
         n.replaced = {message("$c")};
         n.new_messages = {message("$c")};
       }),
       "$a $b(👍:$r1)(🎉:$r2) $c ", ""},
      {"a new message with the reaction listed before it", news([](LiveNews& n) {
         // $d is not shown yet, but this same news brings it, so the reaction must find it there
         // instead of being refused like the one to $z.
         n.reactions = {{"$r3", "$d", "@d:x", "👀"}};
         n.new_messages = messages({"$d"});
       }),
       "$a $b(👍:$r1)(🎉:$r2) $c $d(👀:$r3) ", ""},
  };
  for (const Case& k : cases) {
    auto merged = timeline::merge_live_news(shown, k.news);
    // The shown list has three rows and news takes none away, so an empty string is free to stand
    // for a refusal.
    if (k.merged.empty()) {
      EXPECT_FALSE(merged) << k.name;
      continue;
    }
    ASSERT_TRUE(merged) << k.name;
    EXPECT_EQ(rows(merged->messages), k.merged) << k.name;
    EXPECT_EQ(positions(merged->changes.changed), k.changed) << k.name;
    // News by name adds and replaces but does not take rows off the front, so the whole shown list
    // counts as kept.
    EXPECT_EQ(merged->changes.kept, shown.size()) << k.name;
    EXPECT_EQ(merged->changes.dropped, 0u) << k.name;
  }
}

// Sets up the state in which news may be taken by name: the room is selected, its own page is the
// one shown, and no thread or history window is open.
RootState open_room_showing(std::vector<ChatMessage> shown) {
  RootState state;
  RoomSummary room;
  room.id = "!room:x";
  room.name = "Room";
  state.replace_room_list({room});
  state.selected_room_id = "!room:x";
  state.loops.healthy_at_last_refresh = true;
  state.loops.page_room = "!room:x";  // the shown list is the room's live timeline
  state.timeline.replace_messages(std::move(shown));
  return state;
}

void refresh(RootState& state, LiveNews news, bool prepared) {
  // The last value is the page. It is left empty, so this round brings news alone.
  SyncRound round{nullptr, state.rooms, {}, true, std::nullopt};
  round.notices = {SessionNotice{"!room:x", "@bob:x", "hi", true, std::nullopt, {"$n"}}};
  round.news = timeline::LiveNewsUpdate{std::move(news), {}, {}};
  // Prepared, the merge is made here against the rows and the waiting own messages as they stand
  // before the step. Otherwise apply_sync_refresh has to do it, with the same result.
  if (prepared) {
    round.pending_rows = draft_ui::pending_rows_of_page(state);
    prepare_sync_news(round, state.timeline.messages);
  }
  RootUpdate update(state);
  apply_sync_refresh(update, std::move(round));
}

// The newest page keeps its fixed length in the store: taken in by name, the rows shown before stay
// (none is dropped from the front), and the note tells the rows which changed and which are new.
TEST(TimelineLiveNews, TheUpdateStepTakesTheNewsAsItTookThePage) {
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "made ready before the step" : "merged in the step");
    std::vector<ChatMessage> page;
    // Ids run from $0 to $499, so the number in an id is also its position.
    for (int i = 0; i < 500; ++i) page.push_back(message("$" + std::to_string(i)));
    RootState state = open_room_showing(page);
    // Values set beforehand so that the outcome shows: this count has to survive the step, while
    // the room's entry in the set below has to go.
    state.undecryptable_count = 2;
    state.loops.rooms_with_new_events.insert("!room:x");
    const auto generation = state.loops.message_page_generation;
    // Holding the old list keeps it alive. The note refers to it weakly, and base.lock() could
    // otherwise come back empty.
    const auto before = state.timeline.messages;
    LiveNews news;
    news.room_id = "!room:x";
    // One message is appended and the last shown one is edited: 500 rows become 501, and position
    // 499 is the only one named as changed.
    news.new_messages = messages({"$n"});
    news.replaced = {message("$499", "edited")};
    refresh(state, news, prepared);
    ASSERT_EQ(state.timeline.messages->size(), 501u);
    EXPECT_EQ(state.timeline.messages->front().event_id, "$0");
    EXPECT_EQ(state.timeline.messages->back().event_id, "$n");
    EXPECT_EQ((*state.timeline.messages)[499].body, "edited");
    ASSERT_TRUE(state.timeline.message_changes);
    const timeline::MessageListChanges& note = *state.timeline.message_changes;
    // The note leads from exactly the old list to exactly the new one, compared by pointer and not
    // by content.
    EXPECT_EQ(note.base.lock(), before);
    EXPECT_EQ(note.result.lock(), state.timeline.messages);
    EXPECT_EQ(note.kept, 500u);
    EXPECT_EQ(note.dropped, 0u);
    EXPECT_EQ(note.changed, std::vector<std::size_t>{499});
    // Two changes arrive together, yet the page counts as renewed once.
    EXPECT_EQ(state.loops.message_page_generation, generation + 1);
    EXPECT_FALSE(state.loops.rooms_with_new_events.contains("!room:x"));
    EXPECT_EQ(state.undecryptable_count, 2u) << "the news holds no undecryptable event";
    EXPECT_FALSE(state.loops.page_read_due);
  }
}

TEST(TimelineLiveNews, TheEchoOfAnOwnRowReplacesIt) {
  for (bool prepared : {false, true}) {
    RootState state = open_room_showing(messages({"$a"}));
    // The local row and its echo have different event ids, local:t1 and $mine. The transaction id
    // t1 is the only thing that links them.
    ChatMessage own = message("local:t1", "mine");
    own.transaction_id = "t1";
    own.pending = true;
    draft_ui::add_pending_row(state, "!room:x", own);
    // One stored message and one waiting row, shown together.
    ASSERT_EQ(draft_ui::messages_with_pending_rows(state)->size(), 2u);
    LiveNews news;
    news.room_id = "!room:x";
    ChatMessage echo = message("$mine", "mine");
    echo.transaction_id = "t1";
    news.new_messages = {echo};
    refresh(state, news, prepared);
    EXPECT_TRUE(state.timeline.pending_rows["!room:x"].empty());
    // The message appears once, under its remote id. The star is there because "mine" is not the
    // default body.
    EXPECT_EQ(rows(*draft_ui::messages_with_pending_rows(state)), "$a $mine* ");
  }
}

// The news was read against a list that no longer holds its message, or a history window opened
// since: nothing is taken in, and the next pass reads the page whole.
TEST(TimelineLiveNews, NewsThatNoLongerFitsLeavesThePageDue) {
  LiveNews news;
  news.room_id = "!room:x";
  // $gone is not in the list, so the replacement has no place to go and the news as a whole is
  // refused.
  news.replaced = {message("$gone", "edited")};
  RootState state = open_room_showing(messages({"$a"}));
  refresh(state, news, true);
  EXPECT_TRUE(state.loops.page_read_due);
  EXPECT_EQ(rows(*state.timeline.messages), "$a ");

  RootState windowed = open_room_showing(messages({"$a"}));
  // The open window is the only obstacle here: $b would fit after $a, and the replacement that
  // failed above is cleared first.
  windowed.timeline.history_window.emplace();
  news.replaced.clear();
  news.new_messages = messages({"$b"});
  refresh(windowed, news, false);
  EXPECT_TRUE(windowed.loops.page_read_due);
  EXPECT_EQ(rows(*windowed.timeline.messages), "$a ");

  // The page read clears it.
  SyncRound round{nullptr, state.rooms, {}, true, MessagePage{"!room:x", messages({"$a", "$b"}), true, 0, std::nullopt}};
  // This round goes to the first state, whose flag is still set, and brings a page where the
  // others brought news. $a is in both lists and is shown once.
  round.live_merge.onto_shown = true;
  RootUpdate update(state);
  apply_sync_refresh(update, std::move(round));
  EXPECT_FALSE(state.loops.page_read_due);
  EXPECT_EQ(rows(*state.timeline.messages), "$a $b ");
}

// The pass reads the news by name only while the room's live timeline shows its page, and each
// notice names its own event.
TEST(TimelineLiveNews, ThePassReadsByNameOnlyWhatTheNoticesName) {
  // The last value lists event ids, the notice's own first: the reaction below names $r and then
  // the $m it belongs to, and only $r is asked for on its account.
  const SessionNotice message_notice{"!room:x", "@bob:x", "hi", true, std::nullopt, {"$m"}};
  const SessionNotice reaction{"!room:x", "@bob:x", std::nullopt, false, std::nullopt, {"$r", "$m"}};
  const SessionNotice other_room{"!other:x", "@bob:x", "hi", true, std::nullopt, {"$o"}};
  const SessionNotice room_key{"!room:x", std::nullopt, std::nullopt, false, std::nullopt, {}};
  // It names an event but no sender, unlike the reaction above. The message may already be shown
  // sealed, so its id cannot be treated as plain news.
  const SessionNotice decrypted{"!room:x", std::nullopt, std::nullopt, false, std::nullopt, {"$m"}};
  SessionNotice gap{"!room:x", std::nullopt, std::nullopt, false, std::nullopt, {"$g"}};
  gap.filled_gap = true;
  // Its one id is empty. It adds nothing to the ids and does not stop the other notices from being
  // read by name, whereas the room key, with no ids at all, does.
  const SessionNotice receipt{"!room:x", std::nullopt, std::nullopt, false, std::nullopt, {""}};
  using Ids = std::optional<std::vector<std::string>>;
  RootState state = open_room_showing(messages({"$a"}));
  struct Case {
    const char* name;
    std::vector<SessionNotice> items;
    Ids ids;
  };
  // Ids come in the order of the notices, without repeats and without those of other rooms. No
  // value means that the pass does not read by name, as when a receipt is all there is.
  const std::vector<Case> cases{
      {"a message and a reaction", {message_notice, reaction, other_room, receipt}, Ids({"$m", "$r"})},
      {"a duplicate notice", {message_notice, message_notice}, Ids({"$m"})},
      {"a room key arrived", {message_notice, room_key}, std::nullopt},
      {"events decrypted late", {decrypted}, std::nullopt},
      {"a gap filled", {message_notice, gap}, std::nullopt},
      {"only a receipt", {receipt}, std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(live_news_wanted(state, "!room:x", k.items), k.ids) << k.name;

  const std::vector<SessionNotice> plain{message_notice};
  // The plain notice is accepted in the unchanged state. Each copy below alters one thing, so a
  // refusal can be put down to that alone.
  EXPECT_TRUE(live_news_wanted(state, "!room:x", plain));
  RootState opened = state;
  opened.loops.page_room = "!before:x";
  EXPECT_FALSE(live_news_wanted(opened, "!room:x", plain)) << "the room just opened";
  RootState due = state;
  due.loops.page_read_due = true;
  EXPECT_FALSE(live_news_wanted(due, "!room:x", plain)) << "an earlier pass left the page due";
  RootState thread = state;
  thread.timeline.thread_pane.thread_root = "$a";
  EXPECT_FALSE(live_news_wanted(thread, "!room:x", plain)) << "a thread open";
  RootState window = state;
  window.timeline.history_window.emplace();
  EXPECT_FALSE(live_news_wanted(window, "!room:x", plain)) << "a history window open";
}

}  // namespace
}  // namespace tovren::ui::timeline_live_news_test
