// Pages of history merged into a history window's messages: fresh copies replace listed ones in
// place with the reactions only the old copy knew, thread replies stay out, a page's first copy of
// an event wins, and new messages go to the end (newer) or the front (older).
#include <gtest/gtest.h>

#include "ui/timeline/message_page_merge.h"

namespace tovren::ui::timeline::message_page_merge_test {
namespace {

ChatMessage message(const char* event_id, const char* body = "") {
  ChatMessage m;
  m.event_id = event_id;
  m.body = body;
  return m;
}

// A set thread root is what marks a message as a thread reply, and the merge leaves such messages
// out.
ChatMessage in_thread(const char* event_id) {
  ChatMessage m = message(event_id);
  m.thread.root = "$root";
  return m;
}

// Events and senders are matched by position: the first event belongs to the first sender. The
// lists may differ in length, which the reaction test relies on.
ChatReaction reaction(const char* key, std::vector<std::string> events, std::vector<std::string> senders) {
  return {key, std::move(events), std::move(senders)};
}

// Writes a message as its id, plus "=" and the body if there is one, so "$c=fresh" shows both the
// position and which copy won.
std::vector<std::string> ids_and_bodies(const std::vector<ChatMessage>& list) {
  std::vector<std::string> out;
  for (const ChatMessage& m : list) out.push_back(m.event_id + (m.body.empty() ? "" : "=" + m.body));
  return out;
}

// For an id already listed, each page copy replaces the one before, so the last remains: "again"
// gives way to "third". For a new id the first copy stays and later ones are ignored.
TEST(MessagePageMerge, PlacesNewMessagesReplacesListedOnesAndLeavesThreadRepliesOut) {
  struct Case {
    const char* what;
    std::vector<ChatMessage> listed;
    std::vector<ChatMessage> page;
    bool append;
    std::vector<std::string> merged;
  };
  const Case cases[] = {
      {"only thread replies", {message("$a")}, {in_thread("$t1"), in_thread("$t2")}, true, {"$a"}},
      {"an older page before the listed, the fresh copy in place",
       {message("$c", "old"), message("$d")},
       {message("$a"), message("$b"), message("$c", "fresh")},
       false,
       {"$a", "$b", "$c=fresh", "$d"}},
      {"a newer page after the listed", {message("$a")}, {message("$b"), message("$a", "fresh")}, true, {"$a=fresh", "$b"}},
      {"the page's first copy of a new event wins", {}, {message("$n", "first"), message("$n", "second")}, true, {"$n=first"}},
      {"an empty event id is an id like any other", {message("", "listed")}, {message("", "again"), message("", "third")}, true,
       {"=third"}},
      {"a listed id twice: the later position takes the fresh copy",
       {message("$x", "one"), message("$x", "two")},
       {message("$x", "fresh")},
       true,
       {"$x=one", "$x=fresh"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_and_bodies(merge_message_page(c.listed, c.page, c.append)), c.merged) << c.what;
}

// For 👍 the fresh copy already has "$r2", so only "$r1" is added, together with its sender, after
// the fresh entries. 🎉 is missing from the fresh copy and is taken over as it stands, including
// "$r4", which has no sender.
TEST(MessagePageMerge, AFreshCopyKeepsTheReactionsOnlyTheOldCopyKnew) {
  ChatMessage old = message("$m");
  old.reactions = {reaction("👍", {"$r1", "$r2"}, {"@a:hs", "@b:hs"}), reaction("🎉", {"$r3", "$r4"}, {"@c:hs"})};
  ChatMessage fresh = message("$m", "fresh");
  fresh.reactions = {reaction("👍", {"$r2", "$r5"}, {"@b:hs", "@e:hs"})};
  const std::vector<ChatMessage> merged = merge_message_page({old}, {fresh}, true);
  ASSERT_EQ(merged.size(), 1u);
  const std::vector<ChatReaction> expected = {reaction("👍", {"$r2", "$r5", "$r1"}, {"@b:hs", "@e:hs", "@a:hs"}),
                                              reaction("🎉", {"$r3", "$r4"}, {"@c:hs"})};
  EXPECT_EQ(merged[0].reactions, expected) << "a key the fresh copy lacks is copied whole";

  ChatMessage bare = message("$m");
  ChatMessage lopsided = message("$m");
  // Three events but one sender: since the key exists on both sides, the lists are merged pair by
  // pair and "$r2" and "$r3" are dropped.
  lopsided.reactions = {reaction("👍", {"$r1", "$r2", "$r3"}, {"@a:hs"})};
  bare.reactions = {reaction("👍", {}, {})};
  merge_reactions(bare, lopsided);
  EXPECT_EQ(bare.reactions, std::vector<ChatReaction>{reaction("👍", {"$r1"}, {"@a:hs"})}) << "only events paired with a sender";
}

}  // namespace
}  // namespace tovren::ui::timeline::message_page_merge_test
