// The matching rules of the local search, as a table, and the snippet window.
#include <gtest/gtest.h>

#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"
#include "search/search_store.h"
#include "search/text_fold.h"

namespace tovren::search {
namespace {

// The timestamp goes in as decimal text because ChatMessage carries it as a string. The index
// parses it back into a number, which is what the date filters and the sort order compare.
ChatMessage message(std::string id, std::string sender, std::string name, std::string body, std::uint64_t ts) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = std::move(sender);
  m.sender_display_name = std::move(name);
  m.body = std::move(body);
  m.timestamp = std::to_string(ts);
  m.event_type = "m.room.message";
  return m;
}

// Each pair is a room id and its page of messages, and the room is named after its id. The check
// is EXPECT_TRUE because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns a store.
SearchStoreHandle store_with(const std::vector<std::pair<std::string, std::vector<ChatMessage>>>& rooms) {
  auto store = new_memory_only_store(std::string(64, 'a'));
  for (const auto& [room, page] : rooms) EXPECT_TRUE(index_messages(*store, room, room + " name", page, false));
  return store;
}

// Ranges are half-open byte offsets into the original body, not character counts. In "hello there,
// World!" the second word starts after 13 bytes and is five long, which gives {13, 18}.
struct MatchCase {
  const char* what;
  std::string query;
  std::string body;
  bool hit;
  std::vector<MatchRange> ranges;
};

TEST(SearchMatching, WordsAgainstBodies) {
  // Query words must all occur, in any order and anywhere in the body. Ranges that touch or
  // overlap become one: "aa" in "aaaa" is found at 0-2 and 2-4 and reported as {0, 4}. Offsets
  // count UTF-8 bytes, so the third ideograph, at three bytes each, sits at {6, 9}, and four Greek
  // letters span {0, 8}. A query without words rejects nothing and marks nothing.
  const std::vector<MatchCase> cases = {
      {"two words, any case", "HELLO world", "hello there, World!", true, {{0, 5}, {13, 18}}},
      {"a missing word rejects", "HELLO world", "hello there", false, {}},
      {"non-overlapping occurrences that touch merge", "aa", "aaaa", true, {{0, 4}}},
      {"overlapping words merge", "ab b", "ab", true, {{0, 2}}},
      {"white space only: no words, no ranges", " \t\u3000 ", "anything", true, {}},
      {"a word-final capital sigma folds to final sigma and misses", "ΟΔΟΣ", "ΟΔΟΣ", false, {}},
      {"a word ending in a plain sigma matches the folded capital", "\u03bf\u03b4\u03bf\u03c3", "\u039f\u0394\u039f\u03a3", true, {{0, 8}}},
      {"i matches capital I with dot above, covering both bytes", "i", "\u0130", true, {{0, 2}}},
      {"words split at no-break space", "cat\u00a0dog", "dog and cat", true, {{0, 3}, {8, 11}}},
      {"emoji and other scripts", "猫", "我的猫 🐈", true, {{6, 9}}},
      {"duplicate words", "la la", "la", true, {{0, 2}}},
  };
  for (const MatchCase& c : cases) {
    // A fresh store for every row keeps one body in the index, so the result count can only be 0
    // or 1.
    auto store = store_with({{"!r:x", {message("$1", "@a:x", "A", c.body, 10)}}});
    SearchRequest request;
    request.text = c.query;
    auto out = run_message_search(*store, request);
    ASSERT_TRUE(out) << c.what;
    // This has to be an ASSERT: the next check reads results[0], which does not exist when the
    // search came back empty.
    ASSERT_EQ(out->results.size(), c.hit ? 1u : 0u) << c.what;
    if (c.hit) {
      EXPECT_EQ(out->results[0].match_ranges, c.ranges) << c.what;
    }
  }
}

TEST(SearchMatching, AuthorAndDateFilters) {
  auto store = store_with({{"!r:x",
                            {message("$a", "@alice:example.org", "Alice", "lunch", 1000),
                             message("$b", "@bob:example.org", "Bob", "lunch", 2000),
                             message("$c", "@carol:example.org", "Carol", "lunch", 3000)}}});
  struct Case {
    const char* what;
    std::string author;
    std::optional<std::uint64_t> after, before;
    std::vector<std::string> ids;
  };
  // The expected ids are listed newest first, the default order. The lower bound belongs to the
  // range and the upper one does not, so 1000 to 3000 keeps $b and $a but drops $c, which is
  // stamped exactly 3000. The author text is trimmed and case-folded, then matched as a part, so
  // "@BOB:EXAMPLE" is enough for "@bob:example.org".
  const std::vector<Case> cases = {
      {"padded capitals match the user id", "  @BOB:EXAMPLE ", {}, {}, {"$b"}},
      {"part of the display name", "ali", {}, {}, {"$a"}},
      {"on or after is inclusive", "", 2000, {}, {"$c", "$b"}},
      {"before is exclusive", "", {}, 2000, {"$a"}},
      {"both bounds", "", 1000, 3000, {"$b", "$a"}},
      {"no author matches", "dave", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SearchRequest request;
    request.text = "lunch";
    request.author = c.author;
    request.on_or_after = c.after;
    request.before = c.before;
    auto out = run_message_search(*store, request);
    ASSERT_TRUE(out) << c.what;
    std::vector<std::string> ids;
    for (const auto& r : out->results) ids.push_back(r.event_id);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
  // With an exclusive upper bound, 2000 to 2000 can hold no message. Such a request is answered
  // with an error, not with an empty result.
  SearchRequest equal;
  equal.on_or_after = 2000;
  equal.before = 2000;
  auto refused = run_message_search(*store, equal);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, date_order_text);
}

TEST(SearchMatching, OrderLimitAndCounts) {
  std::vector<ChatMessage> page;
  // All 600 share timestamp 5, so only the event id can order them. The ids run from $1000 to
  // $1599, equal in length, so text order and number order agree.
  for (int i = 0; i < 600; ++i) page.push_back(message("$" + std::to_string(1000 + i), "@a:x", "A", "same word", 5));
  page.push_back(message("$0", "@a:x", "A", "same word", 7));
  auto store = store_with({{"!b:x", page}, {"!a:x", {message("$z", "@a:x", "A", "other", 1)}}});
  {
    // The inner block releases the lock before the search below, which takes the same lock itself.
    auto guard = store->lock();
    (*guard).room("!a:x").truncated = true;
  }
  SearchRequest request;
  request.text = "word";
  request.limit = 900;
  auto out = run_message_search(*store, request);
  ASSERT_TRUE(out);
  // A requested limit of 900 is capped at 500, while total_matches still counts all 601 hits. The
  // searched count is 602 because it includes $z, which was looked at but did not match.
  EXPECT_EQ(out->results.size(), 500u);
  EXPECT_EQ(out->total_matches, 601u);
  EXPECT_EQ(out->results[0].event_id, "$0");
  EXPECT_EQ(out->results[1].event_id, "$1000");  // ties by event id, in both directions
  EXPECT_EQ(out->messages_searched, 602u);
  EXPECT_EQ(out->conversations_searched, 2u);
  EXPECT_TRUE(out->limit_reached);  // from a room that gave no result
  EXPECT_EQ(out->oldest_indexed, 1u);
  request.oldest_first = true;
  out = run_message_search(*store, request);
  // $0, with the later timestamp 7, now moves behind the ties. The ties keep their ascending ids,
  // so this order is not simply the first one reversed.
  EXPECT_EQ(out->results[0].event_id, "$1000");
  EXPECT_EQ(out->results[1].event_id, "$1001");

  SearchRequest nowhere;
  // A scope naming an unknown room is not an error: nothing is searched, and oldest_indexed stays
  // unset instead of reading 0.
  nowhere.scope = std::set<std::string>{"!missing:x"};
  out = run_message_search(*store, nowhere);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->conversations_searched, 0u);
  EXPECT_FALSE(out->oldest_indexed);
  EXPECT_TRUE(out->results.empty());

  store->closed = true;
  auto closed = run_message_search(*store, request);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().text, store_closed_text);
}

TEST(SearchSnippet, WindowAroundTheFirstMatch) {
  MessageSearchResult r;
  r.body = std::string(150, 'x') + "match";
  r.match_ranges = {{150, 155}};
  ResultSnippet s = build_result_snippet(r);
  // The window opens 101 bytes before the match: 150 - 101 = 49. The cut front is marked with an
  // ellipsis, which takes three bytes in UTF-8, so the range moves to 150 - 49 + 3 = 104.
  EXPECT_EQ(s.text, "…" + r.body.substr(49));
  EXPECT_EQ(s.ranges, (std::vector<MatchRange>{{104, 109}}));

  // With exactly 101 bytes in front, the window starts at 0, so nothing is cut and the ranges stay
  // as they were.
  r.body = std::string(101, 'x') + "match";
  r.match_ranges = {{101, 106}};
  s = build_result_snippet(r);
  EXPECT_EQ(s.text, r.body);
  EXPECT_EQ(s.ranges, (std::vector<MatchRange>{{101, 106}}));

  r.body = std::string(600, 'y');
  // The second range crosses the end of the 500-byte window and is clipped from 520 to 500, so it
  // never covers the added ellipsis.
  r.match_ranges = {{0, 3}, {498, 520}};
  s = build_result_snippet(r);
  EXPECT_EQ(s.text, std::string(500, 'y') + "…");
  EXPECT_EQ(s.ranges, (std::vector<MatchRange>{{0, 3}, {498, 500}}));
}

}  // namespace
}  // namespace tovren::search

namespace tovren::search {
namespace {

// The documents of word number `n`, at its place among the conversation's words (the search keeps
// that place in the vocabulary).
void mark_word_number(const WordIndex& index, std::uint32_t n, std::vector<std::uint64_t>& bits) {
  const auto words = index.words();
  // The binary search relies on the word numbers being in ascending order. A number this index
  // does not hold leaves the bits untouched.
  const auto it = std::lower_bound(words.begin(), words.end(), n);
  if (it != words.end() && *it == n) index.mark_position(static_cast<std::size_t>(it - words.begin()), bits);
}

std::vector<std::uint32_t> marked(const WordIndex& index, const Vocabulary& vocabulary, std::string_view word,
                                  std::size_t count) {
  // One bit per document, rounded up to whole 64-bit words. All vocabulary words containing the
  // text mark the same bits, so the answer is their union, read out in ascending order. Document
  // 300 is bit 44 of word 4.
  std::vector<std::uint64_t> bits((count + 63) / 64, 0);
  vocabulary.for_each_word_containing(word, [&](std::uint32_t n) { mark_word_number(index, n, bits); });
  std::vector<std::uint32_t> docs;
  for (std::size_t i = 0; i < count; ++i)
    if (bits[i >> 6] >> (i & 63) & 1) docs.push_back(static_cast<std::uint32_t>(i));
  return docs;
}

// Gaps between a word's documents of one, two and three bytes, and an update whose new documents
// fall between the kept ones.
TEST(WordIndexPostings, GapsOfEverySizeAndUpdatesBetweenKeptDocuments) {
  const std::size_t count = 70'000;
  // The gaps are 127, 1, 172, 16,211, 1, 128 and 53,359, so short and long ones follow each other
  // within one list.
  const std::vector<std::uint32_t> rare = {0, 127, 128, 300, 16'511, 16'512, 16'640, 69'999};
  std::vector<std::string> bodies(count, "common");
  for (std::uint32_t d : rare) bodies[d] = "common rare";
  // "rarely" is a separate word that contains "rare", so a lookup of "rare" has to join two
  // document lists.
  bodies[5] = "common rarely";
  Vocabulary vocabulary;
  WordIndex index;
  index.build(count, [&](std::size_t i) { return std::string_view(bodies[i]); });
  index.attach(vocabulary, 0);
  std::vector<std::uint32_t> with_rarely = rare;
  with_rarely.insert(with_rarely.begin() + 1, 5);
  EXPECT_EQ(marked(index, vocabulary, "rare", count), with_rarely);
  EXPECT_EQ(marked(index, vocabulary, "rarely", count), std::vector<std::uint32_t>{5});
  EXPECT_EQ(marked(index, vocabulary, "common", count).size(), count);
  EXPECT_TRUE(marked(index, vocabulary, "absent", count).empty());

  // Every even document stays, moved up to make room for a new one after it.
  std::vector<std::uint32_t> renumber(count, WordIndex::gone), added;
  std::vector<std::string> next(count);
  // Even documents keep their number and their text. Odd ones are gone, and a new document takes
  // each of their places, so additions alternate with kept entries all the way. One new document
  // in each thousand holds "rare": 1, 1001, 2001 and so on.
  for (std::uint32_t d = 0; d < count; d += 2) {
    renumber[d] = d;
    next[d] = bodies[d];
    added.push_back(d + 1);
    next[d + 1] = d % 1000 == 0 ? "rare" : "other";
  }
  index.update(vocabulary, 0, renumber, added, [&](std::size_t i) { return std::string_view(next[i]); });
  // The expected list comes from a plain text scan of the new bodies, independent of the index.
  // "rarely" is no longer among them, as document 5 was odd.
  std::vector<std::uint32_t> expected;
  for (std::uint32_t d = 0; d < count; ++d)
    if (next[d].find("rare") != std::string::npos) expected.push_back(d);
  EXPECT_EQ(marked(index, vocabulary, "rare", count), expected);
  EXPECT_EQ(marked(index, vocabulary, "common", count).size(), count / 2);
}

}  // namespace
}  // namespace tovren::search
