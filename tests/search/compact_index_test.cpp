// The compact forms of the index: the store-wide vocabulary as words come and go, and the keys and
// compressed bodies of a conversation read back whatever their order and sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "search/document_text.h"
#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/vocabulary.h"

namespace tovren::search {
namespace {

std::set<std::string> containing(const Vocabulary& v, std::string_view part) {
  std::set<std::string> out;
  v.for_each_word_containing(part, [&](std::uint32_t n) { EXPECT_TRUE(out.insert(std::string(v.word(n))).second); });
  return out;
}

// Rooms take and give up words at random, until most words have gone and the text was compacted:
// every live word keeps its number and rooms, a dropped word is found by no query, and its
// number serves a new word.
TEST(SearchVocabulary, FollowsItsRoomsThroughDropsAndCompaction) {
  Vocabulary v;
  std::mt19937 rng(11);
  std::map<std::string, std::map<std::uint32_t, std::uint32_t>> expected;  // word → slot → documents
  std::map<std::string, std::uint32_t> numbers;
  auto word_of = [](std::uint32_t i) { return "w" + std::to_string(i) + (i % 3 ? "x" : "ÿ"); };
  for (int round = 0; round < 60'000; ++round) {
    const std::string w = word_of(rng() % 20'000);
    const std::uint32_t slot = rng() % 5;
    const bool take = rng() % 3 != 0;
    auto& rooms = expected[w];
    if (take) {
      const std::uint32_t n = v.number(w);
      if (numbers.contains(w)) EXPECT_EQ(numbers[w], n) << w;
      numbers[w] = n;
      rooms[slot] = 1 + rng() % 9;
      v.set_documents(n, slot, rooms[slot]);
    } else if (numbers.contains(w) && rooms.contains(slot)) {
      rooms.erase(slot);
      v.set_documents(numbers[w], slot, 0);
      if (rooms.empty()) numbers.erase(w);
    }
    if (rooms.empty()) expected.erase(w);
  }
  // All but the first 200 words leave every room.
  for (auto it = expected.begin(); it != expected.end();) {
    if (std::stoul(it->first.substr(1)) < 200) {
      ++it;
      continue;
    }
    for (const auto& [slot, documents] : it->second) v.set_documents(numbers.at(it->first), slot, 0);
    numbers.erase(it->first);
    it = expected.erase(it);
  }
  EXPECT_EQ(v.size(), numbers.size());
  EXPECT_LE(v.size(), 200u);
  for (const auto& [w, rooms] : expected) {
    const std::uint32_t n = numbers.at(w);
    EXPECT_EQ(v.word(n), w);
    using Held = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    Held held;
    for (const RoomCount& r : v.rooms(n)) held.emplace_back(r.slot, r.documents);
    EXPECT_EQ(held, Held(rooms.begin(), rooms.end())) << w;
    EXPECT_EQ(v.number(w), n) << w;
  }
  for (const char* part : {"w1", "7x", "ÿ", "w19999x", "w", "x"}) {
    std::set<std::string> want;
    for (const auto& [w, rooms] : expected)
      if (w.find(part) != std::string::npos) want.insert(w);
    EXPECT_EQ(containing(v, part), want) << part;
  }
  // Numbers of dropped words are given again.
  const std::size_t capacity = v.capacity();
  for (int i = 0; i < 100; ++i) v.set_documents(v.number("new" + std::to_string(i)), 0, 1);
  EXPECT_EQ(v.capacity(), capacity);
  EXPECT_EQ(containing(v, "new7").size(), 11u);  // new7, new70 to new79
}

struct Doc {
  std::string key, event_id, body;
};

// Keys sharing long and no prefixes, an event id other than the key, bodies empty, of one byte and
// larger than a block, over many blocks.
std::vector<Doc> documents(std::size_t count) {
  std::mt19937 rng(3);
  std::vector<Doc> docs;
  for (std::size_t i = 0; i < count; ++i) {
    char key[64];
    std::snprintf(key, sizeof key, "$%s%06zu", i % 7 ? "sharedprefixsharedprefix" : "", i);
    Doc d{key, key, ""};
    if (i % 97 == 5) d.event_id = "$other" + std::to_string(i);
    const std::size_t size = i % 211 == 0 ? 40'000 : i % 13 == 0 ? 0 : i % 17 == 0 ? 1 : rng() % 300;
    for (std::size_t b = 0; b < size; ++b) d.body.push_back(static_cast<char>('a' + rng() % 26));
    if (i % 5 == 0) d.body += " Ünïcode 猫";
    docs.push_back(std::move(d));
  }
  std::sort(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) { return a.key < b.key; });
  return docs;
}

void expect_reads(const DocumentText& text, const std::vector<Doc>& docs) {
  ASSERT_EQ(text.size(), docs.size());
  std::size_t at = 0;
  for (KeyCursor c(text, 0); !c.done(); c.next(), ++at) {
    ASSERT_EQ(c.key(), docs[at].key);
    ASSERT_EQ(c.event_id(), docs[at].event_id);
    ASSERT_EQ(c.body_size(), docs[at].body.size());
  }
  EXPECT_EQ(at, docs.size());
  // Bodies in a random order through one reader, and every key found where it is.
  std::vector<std::size_t> order(docs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  BodyReader reader;
  for (std::size_t i : order) {
    ASSERT_EQ(reader.body(text, i), docs[i].body) << i;
    ASSERT_EQ(text.key(i), docs[i].key);
    ASSERT_EQ(text.find(docs[i].key), i) << docs[i].key;
    ASSERT_FALSE(text.find(docs[i].key + "0")) << docs[i].key;
  }
  EXPECT_FALSE(text.find(""));
  EXPECT_FALSE(text.find("~after every key"));
}

TEST(SearchDocumentText, KeysAndBodiesReadBackInAnyOrder) {
  for (std::size_t count : {0u, 1u, 16u, 17u, 64u, 65u, 3'000u}) {
    const std::vector<Doc> docs = documents(count);
    DocumentText text;
    std::uint64_t bytes = 0;
    for (const Doc& d : docs) {
      text.append_key(d.key, d.event_id, d.body.size());
      text.append_body(d.body);
      bytes += d.body.size();
    }
    text.finish();
    EXPECT_EQ(text.body_bytes(), bytes);
    expect_reads(text, docs);
  }
}

// A change carries the blocks before it over as they are and compresses the rest again.
TEST(SearchDocumentText, BlocksBeforeAChangeAreCarriedOver) {
  std::vector<Doc> docs = documents(3'000);
  DocumentText before;
  for (const Doc& d : docs) {
    before.append_key(d.key, d.event_id, d.body.size());
    before.append_body(d.body);
  }
  before.finish();
  ASSERT_GT(before.block_count(), 10u);
  const std::size_t kept_blocks = before.block_count() / 2;
  const std::size_t copied = before.block_start(kept_blocks);
  // A document inserted after the kept blocks, one removed further on.
  std::vector<Doc> after(docs.begin(), docs.begin() + static_cast<std::ptrdiff_t>(copied));
  after.push_back({docs[copied - 1].key + "+", docs[copied - 1].key + "+", "inserted"});
  after.insert(after.end(), docs.begin() + static_cast<std::ptrdiff_t>(copied), docs.end() - 2);
  after.push_back(docs.back());
  DocumentText text;
  text.copy_blocks(before, kept_blocks);
  for (std::size_t i = 0; i < after.size(); ++i) {
    text.append_key(after[i].key, after[i].event_id, after[i].body.size());
    if (i >= copied) text.append_body(after[i].body);
  }
  text.finish();
  expect_reads(text, after);
  for (std::size_t b = 0; b < kept_blocks; ++b) EXPECT_EQ(text.block_start(b), before.block_start(b));
}

// Messages coming one at a time, as a sync brings them, still share their blocks.
TEST(SearchDocumentText, MessagesOneAtATimeShareBlocks) {
  auto store = new_memory_only_store(std::string(64, '5'));
  for (int i = 0; i < 300; ++i) {
    ChatMessage m;
    m.event_id = "$" + std::to_string(1000 + i);
    m.sender = "@s:x";
    m.body = "message number " + std::to_string(i);
    m.timestamp = std::to_string(i);
    m.event_type = "m.room.message";
    ASSERT_TRUE(index_messages(*store, "!r:x", "R", {m}, false));
  }
  auto guard = store->lock();
  const StoredRoom& room = guard->rooms().at("!r:x");
  EXPECT_EQ(room.text.block_count(), 5u);  // 64, 64, 64, 64 and 44
  BodyReader reader;
  for (std::size_t i = 0; i < room.size(); ++i) ASSERT_EQ(room.body(i, reader), "message number " + std::to_string(i));
}

}  // namespace
}  // namespace tovren::search
