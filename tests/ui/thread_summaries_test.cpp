// Thread summaries of a conversation's roots: the larger of the server's count and the distinct
// replies loaded (never their sum), rows not sent counting for nothing, three participants at
// most, the latest reply by time, and the texts the row shows.
#include <gtest/gtest.h>

#include "ui/app/timeline_rows.h"
#include "ui/threads/thread_summaries.h"

namespace tovren::ui::thread_summaries_test {
namespace {

// reply_count starts as the server's count; attach_thread_summaries reads it and then writes the
// shown count into the same field.
ChatMessage root(std::string id, std::uint64_t server_count = 0) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:hs";
  m.timestamp = "100";
  m.thread.reply_count = server_count;
  return m;
}

// A message counts as a reply through thread.root, which names the root it belongs to. The
// defaults let the counting cases differ by event id alone.
ChatMessage reply(std::string id, std::string to, std::string sender = "@bob:hs", std::string timestamp = "200") {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = std::move(sender);
  m.timestamp = std::move(timestamp);
  m.thread.root = std::move(to);
  return m;
}

TEST(ThreadSummaries, TheCountIsTheLargerOfTheServersAndTheDistinctRepliesLoaded) {
  ChatMessage pending = reply("", "$r");
  pending.pending = true;
  pending.transaction_id = "t1";
  // Unlike the pending row it has no pending flag and does have an event id, so only the "local:"
  // prefix sets it apart from a sent reply.
  ChatMessage local = reply("local:t2", "$r");
  struct Case {
    const char* what;
    std::uint64_t server_count;
    std::vector<ChatMessage> list_replies;
    // Passed as the second argument: replies loaded elsewhere that are not rows of the list. An id
    // found in both places must count once.
    std::vector<ChatMessage> extra;
    std::uint64_t shown;
  };
  // In the first case the larger of 2 and 3 gives 3, where a sum would give 5. In the third the
  // ids are "$1", "$1" and "$2", so two distinct replies are shown and not three.
  const Case cases[] = {
      {"more loaded than the server counted", 2, {reply("$1", "$r"), reply("$2", "$r"), reply("$3", "$r")}, {}, 3},
      {"fewer loaded: the server's count", 2, {reply("$1", "$r")}, {}, 2},
      {"one reply in both lists counts once", 0, {reply("$1", "$r")}, {reply("$1", "$r"), reply("$2", "$r")}, 2},
      {"rows not sent change nothing", 1, {pending, local}, {}, 1},
      {"replies to another root", 1, {reply("$1", "$other"), reply("$2", "$other")}, {}, 1},
      {"a root without server count gets the loaded replies", 0, {reply("$1", "$r")}, {}, 1},
  };
  for (const Case& c : cases) {
    std::vector<ChatMessage> list = {root("$r", c.server_count)};
    list.insert(list.end(), c.list_replies.begin(), c.list_replies.end());
    threads::attach_thread_summaries(list, c.extra);
    EXPECT_EQ(list.front().thread.reply_count, c.shown) << c.what;
    // Starts at 1 because row 0 is the root; every other row must keep a count of 0.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].thread.reply_count, 0u) << c.what << ": a reply gets no summary";
  }
}

TEST(ThreadSummaries, ParticipantsAndTheLatestReply) {
  std::vector<ChatMessage> list = {root("$r"), reply("$1", "$r", "@a:hs", "300"), reply("$2", "$r", "@b:hs", "300"),
                                   reply("$3", "$r", "@a:hs", "100"), reply("$4", "$r", "@c:hs", "200"),
                                   reply("$5", "$r", "@d:hs", "250")};
  // The senders come in the order a, b, a, c, d. The second a adds nobody and d comes after the
  // limit of three, yet d's reply still counts towards the 5. "$1" and "$2" share the time 300, so
  // a later reply must be strictly newer to take over.
  threads::attach_thread_summaries(list);
  const ThreadInfo& t = list.front().thread;
  EXPECT_EQ(t.participants, (std::vector<std::string>{"@a:hs", "@b:hs", "@c:hs"})) << "three, in order of first appearance";
  EXPECT_EQ(t.latest_event, "$1") << "of two at the same time the first visited stays";
  EXPECT_EQ(t.latest_timestamp, 300);
  EXPECT_EQ(t.reply_count, 5u);

  // A reply whose time cannot be read is the latest only while nothing else is.
  std::vector<ChatMessage> odd = {root("$r"), reply("$x", "$r", "@a:hs", "soon"), reply("$y", "$r", "@b:hs", "50")};
  // "$x" is visited first and becomes the latest for want of another; "$y" then replaces it
  // because any readable time beats an unreadable one.
  threads::attach_thread_summaries(odd);
  EXPECT_EQ(odd.front().thread.latest_event, "$y");
  std::vector<ChatMessage> only_odd = {root("$r"), reply("$x", "$r", "@a:hs", "soon")};
  threads::attach_thread_summaries(only_odd);
  EXPECT_EQ(only_odd.front().thread.latest_event, "$x");
  // A latest reply can therefore exist without a time, and code that shows it must handle both.
  EXPECT_FALSE(only_odd.front().thread.latest_timestamp);

  // The server's summary with a later time replaces a local latest reply.
  ChatMessage server = root("$r", 4);
  server.thread.latest_event = "$far";
  server.thread.latest_sender = "@e:hs";
  // 900 is later than the 300 and 200 of the loaded replies, so the server's latest stays although
  // "$far" itself is in neither list.
  server.thread.latest_timestamp = 900;
  std::vector<ChatMessage> mixed = {server, reply("$1", "$r", "@a:hs", "300")};
  threads::attach_thread_summaries(mixed, {reply("$0", "$r", "@z:hs", "200")});
  EXPECT_EQ(mixed.front().thread.latest_event, "$far");
  EXPECT_EQ(mixed.front().thread.latest_sender, "@e:hs");
  EXPECT_EQ(mixed.front().thread.participants.front(), "@z:hs") << "the extra list is visited first";
}

TEST(ThreadSummaries, TheRowsTexts) {
  EXPECT_EQ(threads::thread_reply_count_text(1), "1 reply");
  EXPECT_EQ(threads::thread_reply_count_text(2), "2 replies");
  EXPECT_EQ(threads::thread_summary_accessible(1), "Open thread, 1 reply");
  // Without a time the text is empty, not a prefix with nothing after it.
  EXPECT_EQ(threads::thread_last_reply_text(std::nullopt), "");
  EXPECT_TRUE(threads::thread_last_reply_text(1700000000000).starts_with("Last reply "));
  EXPECT_GT(threads::thread_last_reply_text(1700000000000).size(), std::string("Last reply ").size());
}

TEST(ThreadSummaries, TimesAreSignedDecimalsWithin64Bits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // The largest and smallest 64-bit values are read exactly, and one above the largest gives no
  // value instead of wrapping or being cut to the limit. A plus sign is accepted, but a leading
  // blank, a sign alone or a trailing letter refuses the whole text.
  const Case cases[] = {{"123", 123},  {"+7", 7}, {"-5", -5}, {"", std::nullopt}, {"-", std::nullopt}, {"1a", std::nullopt},
                        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
                        {"-9223372036854775808", INT64_MIN}, {" 1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(read_message_time(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tovren::ui::thread_summaries_test
