// The engine's precomputed folds and pair filters give exactly what a plain scan of the documents
// gives, on a random corpus of several scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"
#include "search/text_fold.h"

namespace tovren::search {
namespace {

// The search as a straight scan: every candidate folded afresh, no precomputed data.
SearchOutcome reference_scan(SearchStore& store, const SearchRequest& request) {
  auto guard = store.lock();
  const std::vector<std::string> words = query_words(request.text);
  const std::string author = lower_whole(trim_white_space(request.author));
  SearchOutcome out;
  struct Hit {
    const RoomIndex* room;
    const Document* doc;
    std::vector<MatchRange> ranges;
  };
  std::vector<Hit> hits;
  std::vector<RoomIndex> copies;
  for (const auto& [id, stored] : guard->rooms()) copies.push_back(stored.to_index(guard->authors()));
  for (const RoomIndex& room : copies) {
    const std::string& id = room.room_id;
    if (request.scope && !request.scope->contains(id)) continue;
    ++out.conversations_searched;
    out.messages_searched += room.documents.size();
    out.locked_messages += room.locked_events.size();
    if (room.reached_start && !room.truncated && room.locked_events.empty()) ++out.conversations_complete;
    if (room.truncated) out.limit_reached = true;
    for (const auto& [eid, doc] : room.documents) {
      if (!out.oldest_indexed || doc.timestamp < *out.oldest_indexed) out.oldest_indexed = doc.timestamp;
      if (!author.empty() && lower_whole(doc.sender).find(author) == std::string::npos &&
          lower_whole(doc.sender_name).find(author) == std::string::npos)
        continue;
      if (request.on_or_after && doc.timestamp < *request.on_or_after) continue;
      if (request.before && doc.timestamp >= *request.before) continue;
      auto ranges = match_body(doc.body, words);
      if (!ranges) continue;
      hits.push_back({&room, &doc, std::move(*ranges)});
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.doc->timestamp != b.doc->timestamp)
      return request.oldest_first ? a.doc->timestamp < b.doc->timestamp : a.doc->timestamp > b.doc->timestamp;
    return a.doc->event_id < b.doc->event_id;
  });
  out.total_matches = hits.size();
  for (std::size_t i = 0; i < hits.size() && i < std::min(request.limit, max_search_results); ++i) {
    const Hit& h = hits[i];
    out.results.push_back({h.room->room_id, h.room->room_name, h.doc->event_id, h.doc->sender, h.doc->sender_name,
                           h.doc->body, h.doc->timestamp, h.ranges});
  }
  return out;
}

TEST(SearchEquivalence, EngineEqualsPlainScanOnRandomCorpus) {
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
    const int n = static_cast<int>(rng() % 3);
    for (int w = 0; w < n; ++w) request.text += (w ? " " : "") + vocabulary[pick_word(rng)].substr(0, 1 + rng() % 4);
    if (rng() % 4 == 0) request.author = std::vector<std::string>{"ali", " BOB ", "καρολ", "x", "ü"}[rng() % 5];
    if (rng() % 3 == 0) request.on_or_after = rng() % 30;
    if (rng() % 3 == 0) request.before = 20 + rng() % 30;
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

}  // namespace
}  // namespace tovren::search
