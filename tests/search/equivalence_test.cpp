// The engine's word index gives exactly what a plain scan of the documents gives, on random
// corpora of several scripts, in memory and after the files were loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/temp_dir.h"
#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"
#include "search/text_fold.h"

namespace tovren::search {
namespace {

// The search as a straight scan: every candidate folded afresh, no precomputed data.
SearchOutcome reference_scan(SearchStore& store, const SearchRequest& request) {
  // The guard lives until the function returns, so rooms and author names are read under one lock.
  // Callers run the engine and this scan one after the other, so nothing may write to the store
  // between the two calls.
  auto guard = store.lock();
  const std::vector<std::string> words = query_words(request.text);
  // Trimmed and folded once for all documents. An author of white space alone becomes empty here,
  // which switches the author filter off below.
  const std::string author = lower_whole(trim_white_space(request.author));
  SearchOutcome out;
  struct Hit {
    const RoomIndex* room;
    const Document* doc;
    std::vector<MatchRange> ranges;
  };
  std::vector<Hit> hits;
  // Hits point into this vector, so it is filled completely before the first pointer is taken; a
  // later push_back could move the rooms and leave the pointers dangling.
  std::vector<RoomIndex> copies;
  for (const auto& [id, stored] : guard->rooms()) copies.push_back(stored.to_index(guard->authors()));
  for (const RoomIndex& room : copies) {
    const std::string& id = room.room_id;
    // An unset scope admits every room, while a set one admits just the ids it names. An id in the
    // scope that the store does not hold is never visited and so adds nothing to the counts.
    if (request.scope && !request.scope->contains(id)) continue;
    // These counters and the oldest timestamp are taken before the author, time and word filters.
    // They describe the whole scope, even when no document matches.
    ++out.conversations_searched;
    out.messages_searched += room.documents.size();
    out.locked_messages += room.locked_events.size();
    // A conversation counts as complete when its start was reached, nothing was cut off and no
    // event is still locked; one locked event is enough to leave it out.
    if (room.reached_start && !room.truncated && room.locked_events.empty()) ++out.conversations_complete;
    if (room.truncated) out.limit_reached = true;
    for (const auto& [eid, doc] : room.documents) {
      if (!out.oldest_indexed || doc.timestamp < *out.oldest_indexed) out.oldest_indexed = doc.timestamp;
      // The filter is a substring test on folded text, and either the sender id or the display
      // name may satisfy it.
      if (!author.empty() && lower_whole(doc.sender).find(author) == std::string::npos &&
          lower_whole(doc.sender_name).find(author) == std::string::npos)
        continue;
      // The time window includes its start and excludes its end: with 10 and 20, timestamps 10 to
      // 19 pass.
      if (request.on_or_after && doc.timestamp < *request.on_or_after) continue;
      if (request.before && doc.timestamp >= *request.before) continue;
      auto ranges = match_body(doc.body, words);
      // Having no value means no match. A value holding an empty list of ranges would still count
      // as a hit.
      if (!ranges) continue;
      hits.push_back({&room, &doc, std::move(*ranges)});
    }
  }
  // Equal timestamps are ordered by ascending event id in both directions, so oldest_first does
  // not simply reverse the list. Event ids repeat across rooms in these tests; when time and id
  // are both equal, the stable sort keeps the order in which the store lists the rooms.
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.doc->timestamp != b.doc->timestamp)
      return request.oldest_first ? a.doc->timestamp < b.doc->timestamp : a.doc->timestamp > b.doc->timestamp;
    return a.doc->event_id < b.doc->event_id;
  });
  // Counted before the limit is applied, so a limit of 0 gives no results but still the full
  // total.
  out.total_matches = hits.size();
  for (std::size_t i = 0; i < hits.size() && i < std::min(request.limit, max_search_results); ++i) {
    const Hit& h = hits[i];
    out.results.push_back({h.room->room_id, h.room->room_name, h.doc->event_id, h.doc->sender, h.doc->sender_name,
                           h.doc->body, h.doc->timestamp, h.ranges});
  }
  return out;
}

TEST(SearchEquivalence, EngineEqualsPlainScanOnRandomCorpus) {
  // The seed is fixed so that a failing query comes back on the next run. The words picked through
  // uniform_int_distribution may still differ between standard libraries, as its algorithm is not
  // prescribed.
  std::mt19937 rng(20261220);
  const std::vector<std::string> vocabulary = {"Hello", "hello", "WORLD", "Straße", "ΟΔΟΣ", "οδός", "İstanbul", "istanbul",
                                               "猫", "ねこ", "🐈", "cat", "Cat", "catalogue", "ab", "ba", "aa", "Ünïcode",
                                               "привет", "Привет", "x", "lunch", "LUNCH", "\u00a0", "Σ"};
  const std::vector<std::pair<std::string, std::string>> senders = {
      {"@alice:example.org", "Alice"}, {"@bob:example.org", "Bob Ünïcode"}, {"@carol:x", "ΚΑΡΟΛ"}, {"@dave:x", "@dave:x"}};
  auto store = new_memory_only_store(std::string(64, 'e'));
  std::uniform_int_distribution<int> pick_word(0, static_cast<int>(vocabulary.size()) - 1);
  for (int room = 0; room < 12; ++room) {
    for (int page = 0; page < 4; ++page) {
      std::vector<ChatMessage> messages;
      for (int m = 0; m < 60; ++m) {
        ChatMessage msg;
        msg.event_id = "$" + std::to_string(rng() % 400);  // repeats replace documents
        const auto& [sender, name] = senders[rng() % senders.size()];
        msg.sender = sender;
        msg.sender_display_name = name;
        const int n = 1 + static_cast<int>(rng() % 8);
        for (int w = 0; w < n; ++w) msg.body += (w ? " " : "") + vocabulary[pick_word(rng)];
        // Just 50 different times for up to 240 messages a room, so many hits tie and the order by
        // event id is tested as well.
        msg.timestamp = std::to_string(rng() % 50);
        msg.event_type = rng() % 13 == 0 ? "m.room.encrypted" : "m.room.message";
        msg.redacted = rng() % 29 == 0;
        messages.push_back(std::move(msg));
      }
      ASSERT_TRUE(index_messages(*store, "!room" + std::to_string(room) + ":x", "Room", messages, page == 3));
    }
  }
  int with_results = 0;
  for (int q = 0; q < 400; ++q) {
    SearchRequest request;
    // Zero words are possible, which leaves an empty text with nothing but the filters.
    const int n = static_cast<int>(rng() % 3);
    // The cut counts bytes, not characters: "猫" takes three bytes, so a cut after one or two
    // leaves a broken character in the query.
    for (int w = 0; w < n; ++w) request.text += (w ? " " : "") + vocabulary[pick_word(rng)].substr(0, 1 + rng() % 4);
    // Covers padding and other case: " BOB " has to be trimmed and folded to find "Bob Ünïcode",
    // and "καρολ" finds the display name "ΚΑΡΟΛ".
    if (rng() % 4 == 0) request.author = std::vector<std::string>{"ali", " BOB ", "καρολ", "x", "ü"}[rng() % 5];
    if (rng() % 3 == 0) request.on_or_after = rng() % 30;
    if (rng() % 3 == 0) request.before = 20 + rng() % 30;
    // The two bounds are drawn separately and may cross: from 25 and before 22 no timestamp could
    // pass. Dropping the upper bound keeps the query useful.
    if (request.on_or_after && request.before && *request.on_or_after >= *request.before) request.before.reset();
    if (rng() % 3 == 0) request.scope = std::set<std::string>{"!room" + std::to_string(rng() % 12) + ":x", "!room3:x"};
    request.oldest_first = rng() % 2 == 0;
    request.limit = std::vector<std::size_t>{1, 50, 500, 900}[rng() % 4];
    auto fast = run_message_search(*store, request);
    ASSERT_TRUE(fast);
    const SearchOutcome slow = reference_scan(*store, request);
    ASSERT_EQ(*fast, slow) << "query \"" << request.text << "\" author \"" << request.author << "\"";
    with_results += !slow.results.empty();
  }
  EXPECT_GT(with_results, 150);  // the corpus is dense enough for the comparison to mean something
}


// Words held by every conversation, by a few or by one, words that leave the conversations they
// were in (redacted, replaced), and times shared across conversations: each query of the table
// finds what the plain scan finds, in the same order.
TEST(SearchEquivalence, WordsHeldByFewConversationsAndWordsThatLeave) {
  auto store = new_memory_only_store(std::string(64, '7'));
  for (int room = 0; room < 30; ++room) {
    const std::string id = "!r" + std::to_string(room) + ":x";
    std::vector<ChatMessage> page;
    for (int m = 0; m < 150; ++m) {
      ChatMessage msg;
      msg.event_id = "$" + std::to_string(room) + "-" + std::to_string(m);
      msg.sender = m % 2 ? "@alice:x" : "@bob:x";
      // "Third" is in every third room, "leaving" in 15 messages of a room and "Catalogue" in 6,
      // so the words range from held everywhere to held by one room.
      msg.body = "shared only" + std::to_string(room) + (room % 3 == 0 ? " Third" : "") + (m % 10 == 0 ? " leaving" : "") +
                 (m % 25 == 0 ? " Catalogue" : " cat");
      msg.timestamp = std::to_string(1000 + m);  // the same times in every conversation
      msg.event_type = "m.room.message";
      page.push_back(std::move(msg));
    }
    ASSERT_TRUE(index_messages(*store, id, "R", page, true));
    // "leaving" goes from every conversation but the first: redacted in some, edited away in others.
    if (room == 0) continue;
    // Odd rooms collect ids to redact, even rooms collect messages to replace, each for the 15
    // messages with "leaving" (0, 10, up to 140).
    std::vector<std::string> redacted;
    std::vector<ChatMessage> replaced;
    for (int m = 0; m < 150; m += 10) {
      if (room % 2) {
        redacted.push_back(page[m].event_id);
      } else {
        // The event id stays the same, so indexing the message again replaces the document. Its
        // "onlyN", "cat" or "Catalogue" and "Third" leave along with "leaving".
        page[m].body = "shared replaced";
        replaced.push_back(page[m]);
      }
    }
    // One of the two lists is empty for each room, so these calls also require that an empty list
    // succeeds.
    ASSERT_TRUE(record_redactions(*store, id, redacted));
    ASSERT_TRUE(index_messages(*store, id, "R", replaced, true));
  }
  struct Case {
    std::string text;
    std::size_t limit;
    bool oldest_first;
    // An empty pair of braces in the table means no scope, hence all rooms; it is not an empty
    // set, which would admit none.
    std::optional<std::set<std::string>> scope;
  };
  // Some rows are meant to find nothing. "only4 third" fails because 4 is not a multiple of 3, and
  // "only1 only2" because each body holds a single "onlyN" and none up to "only29" contains both.
  // "leaving" in room 2 was replaced. "only3 third" leaves room 3 alone.
  const std::vector<Case> cases = {
      {"shared", 50, false, {}},        {"shared", 500, true, {}},       {"only7", 50, false, {}},
      {"only1", 500, false, {}},        {"third", 50, true, {}},         {"leaving", 500, false, {}},
      {"leav", 50, true, {}},           {"cat", 500, false, {}},         {"catalogue", 50, false, {}},
      {"only4 third", 50, false, {}},   {"only3 third", 500, true, {}},  {"third catalogue", 50, false, {}},
      {"only1 only2", 50, false, {}},   {"replaced shared", 500, false, {}}, {"nowhere", 50, false, {}},
      {"shared", 1, false, std::set<std::string>{"!r5:x", "!r6:x"}},    {"leaving", 50, false, std::set<std::string>{"!r2:x"}},
      {"y", 50, false, {}},             {"", 50, false, {}},
  };
  for (const Case& c : cases) {
    SearchRequest request;
    request.text = c.text;
    request.limit = c.limit;
    request.oldest_first = c.oldest_first;
    request.scope = c.scope;
    auto fast = run_message_search(*store, request);
    ASSERT_TRUE(fast) << c.text;
    ASSERT_EQ(*fast, reference_scan(*store, request)) << "query \"" << c.text << "\"";
  }
  SearchRequest leaving;
  leaving.text = "leaving";
  // Messages 0, 10, up to 140 of room 0 make 15. A higher total would mean that postings of
  // redacted or replaced documents were still being counted.
  EXPECT_EQ(run_message_search(*store, leaving)->total_matches, 15u);  // only the first conversation's
}

// Conversations of separate times, enough documents for the search to share them among threads:
// most conversations then lie beyond the kept hits and are only counted, one word often matching
// several indexed words ("cat" in "cat" and "catalogue").
TEST(SearchEquivalence, ConversationsOfSeparateTimesCountEveryHit) {
  std::mt19937 rng(64);
  const std::vector<std::string> vocabulary = {"cat", "Catalogue", "dog", "lunch", "猫", "release", "x"};
  auto store = new_memory_only_store(std::string(64, 'd'));
  // Room r covers the 10,000 times from slot (r * 7) % 40, and as 7 and 40 share no factor every
  // room gets its own slot. Room 0 spans 0 to 10,000 and room 23 spans 10,000 to 20,000, so
  // neighbours share a single possible time.
  for (int room = 0; room < 40; ++room)
    for (int page = 0; page < 5; ++page) {
      std::vector<ChatMessage> messages;
      for (int m = 0; m < 520; ++m) {
        ChatMessage msg;
        // Ids do not repeat within a room, so nothing is replaced and each room keeps 2,600
        // documents, 104,000 in all.
        msg.event_id = "$" + std::to_string(page * 520 + m);
        msg.sender = rng() % 2 ? "@alice:x" : "@bob:x";
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int w = 0; w < n; ++w) msg.body += (w ? " " : "") + vocabulary[rng() % vocabulary.size()];
        // Room order in the map differs from time order; a few times repeat across rooms.
        msg.timestamp = std::to_string(((room * 7) % 40) * 10'000 + rng() % 10'001);
        msg.event_type = "m.room.message";
        messages.push_back(std::move(msg));
      }
      ASSERT_TRUE(index_messages(*store, "!room" + std::to_string(room) + ":x", "Room", messages, page == 4));
    }
  for (const char* text : {"cat", "catalogue", "dog", "猫", "lunch cat", "nothing", ""})
    for (bool oldest_first : {false, true})
      for (int filter = 0; filter < 3; ++filter) {
        SearchRequest request;
        request.text = text;
        request.oldest_first = oldest_first;
        // Filter 0 is the plain query, 1 restricts the author, and 2 combines a limit of one with
        // a start time.
        request.limit = filter == 2 ? 1 : 50;
        if (filter == 1) request.author = "alice";
        // Time 150,000 is where slot 15 begins, so 25 of the 40 rooms lie inside the window and
        // slot 14 can add hits at exactly 150,000.
        if (filter == 2) request.on_or_after = 150'000;
        auto fast = run_message_search(*store, request);
        ASSERT_TRUE(fast);
        const SearchOutcome slow = reference_scan(*store, request);
        ASSERT_EQ(*fast, slow) << "query \"" << text << "\" oldest first " << oldest_first << " filter " << filter;
        if (std::string_view(text) == "cat") {
          // A little over half of the bodies hold "cat" or "Catalogue", about 56,000 documents.
          // The author filter halves that to some 28,000, so the bound holds under all three
          // filters.
          EXPECT_GT(slow.total_matches, 20'000u);
        }
      }
}

// Rare words: most are held by one document of a conversation, some by several, and some
// documents hold two of them, so a word's union in a conversation is not the sum of its words'
// counts. Conversations of separate times, so that behind the first kept hits most are only
// counted. Later pages put messages between the held ones (every document after them moves up),
// replace and redact some; the files written on the way load to the same answers.
TEST(SearchEquivalence, RareWordsAreCountedOnceInEveryConversation) {
  testing::TempDir tmp;
  XChaChaKey raw;
  raw.fill(9);
  const std::string account(64, 'f');
  // The directory is new and empty, so this load has to succeed without any files and yield an
  // empty store.
  auto store = load_search_index(account, tmp.path(), SearchKey(raw));
  ASSERT_TRUE(store);
  std::mt19937 rng(2027);
  // 300 possible tags, written with a capital so that queries in lower case depend on folding.
  auto tag = [&] { return " Tag" + std::to_string(rng() % 300); };
  for (int room = 0; room < 60; ++room) {
    const std::string id = "!rare" + std::to_string(room) + ":x";
    for (int page = 0; page < 3; ++page) {
      std::vector<ChatMessage> messages;
      for (int m = 0; m < 120; ++m) {
        ChatMessage msg;
        // Random ids: a later page's messages fall between the earlier ones, and some replace them.
        msg.event_id = "$" + std::to_string(rng() % 500);
        msg.sender = rng() % 3 ? "@alice:x" : "@bob:x";
        msg.body = "common";
        // One message in four gets a tag here and one in fifteen on the next line, independently,
        // so about one in sixty holds two. These are the documents that adding up the counts of
        // each word would count twice.
        if (rng() % 4 == 0) msg.body += tag();
        if (rng() % 15 == 0) msg.body += tag();
        // As 13 and 60 share no factor, each room has its own span of 1,000 times and meets the
        // next at a single value.
        msg.timestamp = std::to_string(((room * 13) % 60) * 1'000 + rng() % 1'001);
        msg.event_type = "m.room.message";
        msg.redacted = page > 0 && rng() % 20 == 0;
        messages.push_back(std::move(msg));
      }
      ASSERT_TRUE(index_messages(**store, id, "Rare", messages, page == 2));
    }
    if (room % 4 == 1) {
      // The ids of a room were drawn at random, so some of these eight may name no message there;
      // the call must succeed all the same.
      ASSERT_TRUE(record_redactions(**store, id, {"$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8"}));
    }
  }
  auto loaded = load_search_index(account, tmp.path(), SearchKey(raw));
  ASSERT_TRUE(loaded) << loaded.error().full_text();
  std::size_t twice = 0;  // documents holding two different words of the family "tag1"
  {
    // This block releases the lock before reference_scan asks for it again further down.
    auto guard = (*store)->lock();
    BodyReader reader;
    for (const auto& [id, room] : guard->rooms())
      for (std::size_t i = 0; i < room.size(); ++i) {
        std::string scratch;
        std::vector<std::string_view> words;
        folded_words(room.body(i, reader), scratch, words);
        std::sort(words.begin(), words.end());
        // The same tag drawn twice, as in "tag12 tag12", is one word and must not count as two.
        // Sorting first is what lets unique remove every repeat.
        words.erase(std::unique(words.begin(), words.end()), words.end());
        // The comparison adds 1 for a document with at least two of the words tag1, tag10 to tag19
        // and tag100 to tag199.
        twice += std::count_if(words.begin(), words.end(), [](std::string_view w) { return w.starts_with("tag1"); }) > 1;
      }
  }
  // Without such documents the queries below could pass even if a document were counted once for
  // each of its words.
  EXPECT_GT(twice, 10u);
  for (const char* text : {"tag", "tag1", "tag12", "tag123", "ag29", "tag1 tag2", "tag common", "tag2 g2"})
    for (bool oldest_first : {false, true})
      for (int filter = 0; filter < 4; ++filter) {
        SearchRequest request;
        request.text = text;
        request.oldest_first = oldest_first;
        request.limit = filter == 0 ? 1 : 50;
        if (filter == 2) request.author = "bob";
        // Time 30,000 is excluded, so half of the rooms, slots 0 to 29, lie inside the window.
        if (filter == 3) request.before = 30'000;
        // One scan of the writing store is the measure for both stores, so a difference in the
        // loaded one shows up as a loss in writing or loading.
        const SearchOutcome slow = reference_scan(**store, request);
        for (SearchStoreHandle* searched : {&*store, &*loaded}) {
          auto fast = run_message_search(**searched, request);
          ASSERT_TRUE(fast);
          ASSERT_EQ(*fast, slow) << "query \"" << text << "\" oldest first " << oldest_first << " filter " << filter
                                 << (searched == &*store ? "" : " after loading");
        }
        if (std::string_view(text) == "tag1" && filter == 1) {
          EXPECT_GT(slow.total_matches, 300u);
        }
      }
}

// A word whose family is held by most documents of every conversation: going through its
// postings alone would take long, so the conversations are shared among threads; the answers are
// the same.
TEST(SearchEquivalence, AWordHeldEverywhereByTwoOfItsWordsCountsEveryHit) {
  std::mt19937 rng(11);
  auto store = new_memory_only_store(std::string(64, 'a'));
  for (int room = 0; room < 30; ++room) {
    std::vector<ChatMessage> messages;
    for (int m = 0; m < 4'000; ++m) {
      ChatMessage msg;
      msg.event_id = "$" + std::to_string(m);
      msg.sender = "@alice:x";
      // All four bodies contain "cat" and three contain "catalogue". Two of them hold both words,
      // so a query for "cat" reaches those documents through two posting lists and must count them
      // once.
      msg.body = std::vector<std::string>{"cat catalogue", "catalogue", "cat", "cat Catalogue dog"}[rng() % 4];
      msg.timestamp = std::to_string(((room * 7) % 30) * 10'000 + rng() % 10'001);
      msg.event_type = "m.room.message";
      messages.push_back(std::move(msg));
    }
    ASSERT_TRUE(index_messages(*store, "!every" + std::to_string(room) + ":x", "Every", messages, true));
  }
  for (const char* text : {"cat", "at", "catalogue"})
    for (bool oldest_first : {false, true}) {
      SearchRequest request;
      request.text = text;
      request.oldest_first = oldest_first;
      auto fast = run_message_search(*store, request);
      ASSERT_TRUE(fast);
      ASSERT_EQ(*fast, reference_scan(*store, request)) << "query \"" << text << "\" oldest first " << oldest_first;
    }
}

struct Corpus {
  const char* what;
  std::vector<std::string> vocabulary;
  // Pairs of sender id and display name.
  std::vector<std::pair<std::string, std::string>> senders;
  std::vector<std::string> authors;  // author filters to try
  // Where this is false, the corpus is searched in memory but skipped by the test that loads
  // files.
  bool valid_utf8 = true;            // text from the homeserver always is; the files hold only such
};

const std::vector<Corpus>& corpora() {
  // Static, so every call returns the same vector; the file test relies on that when it subtracts
  // data() to get the number of a corpus. The first corpus matters for match ranges: the Kelvin
  // sign shrinks from three bytes to one when folded and "Ⱥ" grows from two to three, so offsets
  // in folded text differ from those in the body.
  static const std::vector<Corpus> all = {
      {"case mappings that change the length",
       {"İstanbul", "istanbul", "i\u0307", "ẞ", "ß", "Ⱥ", "ⱥ", "\u212a", "k", "K", "\u2126", "ω", "Ω", "\u212b", "å", "ΟΔΟΣ",
        "οδος", "οδοσ", "Σ", "σ", "ς", "ǅ", "ǆ", "Ǆ", "ᾼ", "Ꭰ", "ꭰ", "ΐ", "ﬃ", "FFI", "ffi", "İİ", "ii"},
       {{"@İpek:x", "İPEK"}, {"@kelvin:x", "\u212aelvin"}, {"@s:x", "ΣΟΦΙΑ"}},
       {"i", "ipek", "kelvin", "σοφια", "ΣΟΦΙΑ", "\u212a"}},
      {"emoji and scripts without case",
       {"👩‍💻", "👩", "💻", "👍🏽", "👍", "🇫🇷", "🇫", "❤️", "❤", "猫", "ねこ", "東京", "会議", "مرحبا", "שלום", "नमस्ते", "안녕",
        "ka\u0301", "á", "\u200d", "🐈‍⬛"},
       {{"@emoji:x", "😀 Fan"}, {"@猫:x", "猫さん"}},
       {"😀", "fan", "猫", "x"}},
      {"white space of every kind",
       {"a\u3000b", "a\u00a0b", "a\tb", "a\u2028b", "a\u0085b", "a b", "ab", "b\u200ac", "x\ny", "x\r\ny", "AB", "a\u205f\u1680b"},
       {{"@a:x", "A"}, {"@b:x", "B\u3000B"}},
       {"a", "b b", " ", "\u3000b"}},
      {"broken bytes",
       {"\xe2\x80", "\xc3", "\xff", "\xe0\x80\xa0", "\xc0\xaf", "ab", "b\xe2\x80\x8ac", "\xed\xa0\x80", "AB\xc3", "\xf4\x90\x80\x80"},
       {{"@a:x", "A\xff"}, {"@b:x", "B"}},
       {"a", "\xff", "b"},
       false},
  };
  return all;
}

// Pages of random messages, with replaced, redacted and undecryptable events among them.
void fill(SearchStore& store, std::mt19937& rng, const Corpus& c, int rooms) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(c.vocabulary.size()) - 1);
  for (int room = 0; room < rooms; ++room)
    for (int page = 0; page < 3; ++page) {
      std::vector<ChatMessage> messages;
      for (int m = 0; m < 50; ++m) {
        ChatMessage msg;
        // A room draws 150 times from 200 ids, so messages are replaced within a page as well as
        // by later pages.
        msg.event_id = "$" + std::to_string(rng() % 200);
        const auto& [sender, name] = c.senders[rng() % c.senders.size()];
        msg.sender = sender;
        msg.sender_display_name = name;
        const int n = 1 + static_cast<int>(rng() % 6);
        // Words are joined with and without spaces, so matches also cross word boundaries.
        for (int w = 0; w < n; ++w) msg.body += (w && rng() % 3 ? " " : "") + c.vocabulary[pick(rng)];
        if (rng() % 9 == 0) msg.media_filename = c.vocabulary[pick(rng)] + ".png";
        msg.timestamp = std::to_string(rng() % 40);
        msg.event_type = rng() % 15 == 0 ? "m.room.encrypted" : "m.room.message";
        msg.redacted = rng() % 31 == 0;
        messages.push_back(std::move(msg));
      }
      // ASSERT_TRUE compiles only in functions returning void, which is why fill hands nothing
      // back.
      ASSERT_TRUE(index_messages(store, "!room" + std::to_string(room) + ":x", "Room " + std::to_string(room), messages, page == 2));
    }
}

// A query from the corpus: whole words, pieces cut at any byte (broken characters included),
// upper-cased ones, with random filters.
SearchRequest random_request(std::mt19937& rng, const Corpus& c, int rooms) {
  SearchRequest r;
  const int n = static_cast<int>(rng() % 3);
  for (int w = 0; w < n; ++w) {
    std::string word = c.vocabulary[rng() % c.vocabulary.size()];
    if (rng() % 2 && word.size() > 1) {
      const std::size_t from = rng() % word.size();
      // Start and length are in bytes, and the length is at least 1, so the piece is never empty.
      // For "猫", starting at byte 1 leaves nothing but continuation bytes.
      word = word.substr(from, 1 + rng() % (word.size() - from));
    }
    // In one case of five, a piece that folding leaves unchanged is doubled, "ab" to "abab", which
    // can match where fill joined words without a space. A piece that folding changes stays as it
    // is.
    if (rng() % 5 == 0) word = lower_whole(word) == word ? word + word : word;
    // The ideographic space has to separate query words just as the plain space does.
    r.text += (w ? (rng() % 2 ? " " : "\u3000") : "") + word;
  }
  if (rng() % 4 == 0) r.author = c.authors[rng() % c.authors.size()];
  if (rng() % 3 == 0) r.on_or_after = rng() % 25;
  if (rng() % 3 == 0) r.before = 15 + rng() % 30;
  if (r.on_or_after && r.before && *r.on_or_after >= *r.before) r.before.reset();
  // "!nowhere:x" is never indexed, so the engine must ignore it in its counts as the scan does.
  // The value of rooms should equal the one given to fill, or the other id may be unknown too.
  if (rng() % 4 == 0) r.scope = std::set<std::string>{"!room" + std::to_string(rng() % rooms) + ":x", "!nowhere:x"};
  r.oldest_first = rng() % 2 == 0;
  r.limit = std::vector<std::size_t>{0, 1, 7, 50, 500, 900}[rng() % 6];
  return r;
}

TEST(SearchEquivalence, WordIndexEqualsPlainScanAcrossCorpora) {
  for (const Corpus& c : corpora()) {
    // Seeded anew for each corpus, so adding or changing one does not alter the messages and
    // queries of the others.
    std::mt19937 rng(77);
    auto store = new_memory_only_store(std::string(64, 'f'));
    fill(*store, rng, c, 6);
    int with_results = 0;
    for (int q = 0; q < 300; ++q) {
      const SearchRequest request = random_request(rng, c, 6);
      auto fast = run_message_search(*store, request);
      ASSERT_TRUE(fast) << c.what;
      const SearchOutcome slow = reference_scan(*store, request);
      ASSERT_EQ(*fast, slow) << c.what << ": query \"" << request.text << "\" author \"" << request.author << "\"";
      with_results += !slow.results.empty();
    }
    // One query in six has a limit of 0 and cannot add to this number, so the bound sits well
    // below 300.
    EXPECT_GT(with_results, 60) << c.what;
  }
}

// Pages that push a conversation past its limits: the documents that go leave the word index too.
TEST(SearchEquivalence, TruncatedConversationSearchesLikeItsDocuments) {
  auto store = new_memory_only_store(std::string(64, 'a'));
  std::vector<ChatMessage> page;
  for (int i = 0; i < 20'000; ++i) {
    ChatMessage m;
    m.event_id = "$" + std::to_string(100'000 + i);
    m.sender = "@s:x";
    // The parity of i % 50 is that of i, so even numbers go with "odd" and odd ones with "Even".
    // The query "old49 even" therefore has hits.
    m.body = "old" + std::to_string(i % 50) + (i % 2 ? " Even" : " odd");
    m.timestamp = std::to_string(i);
    m.event_type = "m.room.message";
    page.push_back(std::move(m));
  }
  ASSERT_TRUE(index_messages(*store, "!r:x", "R", page, false));
  // The first 300 messages are reused for their sender and type. Their new ids replace nothing and
  // their times, from 30,000, are later than all earlier ones, so the room would hold 20,300
  // documents if none were dropped.
  page.resize(300);
  for (int i = 0; i < 300; ++i) {
    page[i].event_id = "$" + std::to_string(500'000 + i);
    page[i].body = "new" + std::to_string(i % 7) + (i % 3 ? " EVEN" : " Ödd");
    page[i].timestamp = std::to_string(30'000 + i);
  }
  ASSERT_TRUE(index_messages(*store, "!r:x", "R", page, false));
  for (const char* text : {"old0", "old4", "even", "odd", "new", "ödd", "old49 even", "d"}) {
    SearchRequest request;
    request.text = text;
    request.limit = 500;
    auto fast = run_message_search(*store, request);
    ASSERT_TRUE(fast);
    EXPECT_TRUE(fast->limit_reached);
    // The count stays at 20,000 after 20,300 different messages: as many documents left as came
    // in.
    EXPECT_EQ(fast->messages_searched, 20'000u);
    ASSERT_EQ(*fast, reference_scan(*store, request)) << text;
  }
}

// Files written elsewhere may hold more documents than indexing keeps; their numbers no longer fit
// in 16 bits.
TEST(SearchEquivalence, WordIndexOfAVeryLargeConversation) {
  StoredRoom room;
  room.room_id = "!big:x";
  char key[16];
  for (int i = 0; i < 70'000; ++i) {
    // Zero padding makes the order of appending the sorted order of the keys: "$000009" comes
    // before "$000010", which plain numbers would not give.
    std::snprintf(key, sizeof key, "$%06d", i);
    room.append(key, key, "W" + std::to_string(i % 1000) + (i % 7 ? " x" : " Ünï"), static_cast<std::uint64_t>(i), 0);
  }
  room.finish();
  Vocabulary vocabulary;
  // The room is finished first and then attached under slot 0; from here on its words are looked
  // up by their numbers in this vocabulary.
  room.words.attach(vocabulary, 0);
  for (const std::string word : {"w99", "ünï", "w0", "x", "nope"}) {
    // One bit per document, rounded up to whole 64-bit words: 70,000 documents need 1,094.
    std::vector<std::uint64_t> bits((room.size() + 63) / 64, 0);
    const auto words = room.words.words();
    vocabulary.for_each_word_containing(word, [&](std::uint32_t n) {
      // The binary search relies on the room's word numbers being in ascending order.
      // mark_position takes the place of the word in that list, not its number, hence the
      // subtraction.
      const auto it = std::lower_bound(words.begin(), words.end(), n);
      if (it != words.end() && *it == n) room.words.mark_position(static_cast<std::size_t>(it - words.begin()), bits);
    });
    std::size_t wrong = 0, marked = 0;
    BodyReader reader;
    for (std::size_t i = 0; i < room.size(); ++i) {
      // Document 65,536, the first whose number needs more than 16 bits, is bit 0 of word 1,024.
      const bool bit = (bits[i / 64] >> (i % 64)) & 1;
      marked += bit;
      // Counts disagreement both ways: a bit without a match and a match without a bit.
      wrong += bit != match_body(room.body(i, reader), {word}).has_value();
    }
    EXPECT_EQ(wrong, 0u) << word;
    // Keeps the comparison from passing with nothing marked. "w99", for example, stands for w99
    // and w990 to w999, 11 words in 70 documents each, while "nope" must mark none.
    EXPECT_EQ(marked > 0, word != "nope") << word;
  }
}

TEST(SearchEquivalence, LoadedFilesSearchLikeTheStoreThatWroteThem) {
  testing::TempDir tmp;
  XChaChaKey raw;
  raw.fill(3);
  const std::string account(64, 'c');
  for (const Corpus& c : corpora()) {
    if (!c.valid_utf8) continue;
    // A directory for each corpus, since all use the same account and key and would otherwise load
    // each other's rooms.
    const std::filesystem::path dir = tmp.path() / std::to_string(&c - corpora().data());
    std::mt19937 rng(5);
    auto written = load_search_index(account, dir, SearchKey(raw));
    ASSERT_TRUE(written);
    fill(**written, rng, c, 4);
    // Redacting after the last page checks that the files follow removals too, not just added
    // messages.
    ASSERT_TRUE(record_redactions(**written, "!room1:x", {"$1", "$2", "$3"}));
    auto loaded = load_search_index(account, dir, SearchKey(raw));
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    for (int q = 0; q < 150; ++q) {
      const SearchRequest request = random_request(rng, c, 4);
      auto before = run_message_search(**written, request);
      auto after = run_message_search(**loaded, request);
      ASSERT_TRUE(before && after);
      // Comparing the two stores finds what the files lost or changed; the scan on the next line
      // finds mistakes that both stores would share.
      ASSERT_EQ(*before, *after) << c.what << ": query \"" << request.text << "\"";
      ASSERT_EQ(*after, reference_scan(**loaded, request)) << c.what << ": query \"" << request.text << "\"";
    }
  }
}

}  // namespace
}  // namespace tovren::search
