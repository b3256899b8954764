// Loading, resetting and clearing the store, and the index maintenance rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "core/temp_dir.h"
#include "search/index_file.h"
#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"
#include "search/test_seams.h"

namespace tovren::search {
namespace {
namespace fs = std::filesystem;

const std::string store_account(64, 'd');

// Equal seeds give equal keys, so a test can reopen its own files with the same seed or play
// another device with a different one.
SearchKey key_of(std::uint8_t seed) {
  XChaChaKey k;
  k.fill(seed);
  return SearchKey(k);
}

// The timestamp is taken as text so that tests can pass malformed ones. No display name is set,
// which makes the index fall back to the user id.
ChatMessage text_message(std::string id, std::string body, std::string ts = "100") {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@s:x";
  m.body = std::move(body);
  m.timestamp = std::move(ts);
  m.event_type = "m.room.message";
  return m;
}

// Returns the room by value, so a test can inspect it after the lock is released. It is a
// snapshot: later changes to the store need a new call.
RoomIndex room_of(SearchStore& store, const std::string& id) {
  auto guard = store.lock();
  EXPECT_TRUE(guard->rooms().contains(id)) << id;
  return room_index_of(*guard, id);
}

TEST(SearchStoreLoad, RoundTripDamagedFileAndRetry) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "search" / store_account;
  {
    // The store lives only inside this block, so what the second load finds must have come from
    // the files. Neither the account's folder nor its parent exists yet, and the load creates
    // both.
    auto store = load_search_index(store_account, dir, key_of(1));
    ASSERT_TRUE(store) << store.error().full_text();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ((fs::status(dir).permissions() & fs::perms::all), fs::perms::owner_all);
    // The last argument comes back as reached_start after the reload: true for this room, false
    // for the next.
    ASSERT_TRUE(index_messages(**store, "!a:x", "A", {text_message("$1", "alpha beta")}, true));
    ASSERT_TRUE(index_messages(**store, "!b:x", "B", {text_message("$2", "gamma")}, false));
  }
  auto again = load_search_index(store_account, dir, key_of(1));
  ASSERT_TRUE(again);
  EXPECT_EQ(room_of(**again, "!a:x").documents.at("$1").body, "alpha beta");
  EXPECT_TRUE(room_of(**again, "!a:x").reached_start);
  SearchRequest request;
  request.text = "GAMMA";
  auto found = run_message_search(**again, request);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->results.size(), 1u);
  EXPECT_EQ(found->results[0].room_name, "B");

  // One damaged file fails the whole load and is left in place.
  const fs::path damaged = dir / search_index_file_name("!c:x");
  std::ofstream(damaged) << "not an index";
  auto refused = load_search_index(store_account, dir, key_of(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Search index is damaged or from a newer version. Clear it to rebuild.");
  EXPECT_TRUE(fs::exists(damaged));
  // Nothing else was touched by the refused load, so taking the damaged file away is enough for
  // the next one to succeed.
  fs::remove(damaged);
  EXPECT_TRUE(load_search_index(store_account, dir, key_of(1)));

  // Another key cannot open the files.
  auto foreign = load_search_index(store_account, dir, key_of(2));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().text, "Search index could not be unlocked. Clear it to rebuild with this device's key.");
}

// The first load makes the search folder and the account's folder below it owner-only, whatever the
// file-creation mask lets through.
TEST(SearchStoreLoad, TheFirstLoadMakesEveryFolderOwnerOnly) {
  testing::TempDir tmp;
  const fs::path data = tmp.path() / "tovren";
  // Mask 022 would leave new folders readable by others, so owner-only permissions here must come
  // from the load itself. The mask belongs to the whole process and is put back before the first
  // ASSERT, which could leave the test early.
  const mode_t mask = ::umask(022);
  auto store = load_search_index(store_account, data / "search" / store_account, key_of(1));
  ::umask(mask);
  ASSERT_TRUE(store) << store.error().full_text();
  for (const fs::path& folder : {data, data / "search", data / "search" / store_account}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all) << folder;
  }
}

TEST(SearchStoreLoad, RemovalResetAndClear) {
  testing::TempDir tmp;
  // A folder that does not exist counts as already cleared.
  EXPECT_TRUE(remove_search_index_files(tmp.path() / "missing"));
  std::ofstream(tmp.path() / "x.search") << "x";
  std::ofstream(tmp.path() / ".tmpAbCdEf") << "x";
  std::ofstream(tmp.path() / "keep.txt") << "x";
  fs::create_directory(tmp.path() / "sub.search");
  fs::create_symlink(tmp.path() / "keep.txt", tmp.path() / "link.search");
  // Only the regular file ending in .search goes. A folder and a symbolic link with that ending
  // stay, as do the temporary file and the text file.
  ASSERT_TRUE(remove_search_index_files(tmp.path()));
  EXPECT_FALSE(fs::exists(tmp.path() / "x.search"));
  // symlink_status looks at the link itself, where a plain exists would follow it to keep.txt.
  for (const char* kept : {".tmpAbCdEf", "keep.txt", "sub.search", "link.search"}) EXPECT_TRUE(fs::exists(fs::symlink_status(tmp.path() / kept))) << kept;

  auto memory = new_memory_only_store(store_account);
  ASSERT_TRUE(index_messages(*memory, "!a:x", "A", {text_message("$1", "hi")}, false));
  // A reset is final for this store object: later writes and searches through it are refused, and
  // going on takes a new store.
  ASSERT_TRUE(reset_search_store(*memory));
  auto after = index_messages(*memory, "!a:x", "A", {text_message("$2", "hi")}, false);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().text, "Search was closed or reset");
  SearchRequest any;
  EXPECT_FALSE(run_message_search(*memory, any));

  const fs::path dir = tmp.path() / "store";
  auto store = load_search_index(store_account, dir, key_of(3));
  ASSERT_TRUE(store);
  ASSERT_TRUE(index_messages(**store, "!a:x", "A", {text_message("$1", "hi")}, false));
  ASSERT_TRUE(reset_search_store(**store));
  // On disk, the reset deletes the room's file but keeps the folder.
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(fs::is_directory(dir));
}

// The sizes before each document's bytes take one byte below 128 and more above; a key may differ
// from its event id (a file can hold such a record).
TEST(SearchStoredRoom, DocumentsReadBackWhateverTheirSizes) {
  struct Case {
    std::string key, event_id, body;
  };
  // Body lengths fall on both sides of the size steps: 127 is the last that fits one byte, 128 the
  // first that needs two, and 16,384 and up need three. Empty bodies and empty event ids are valid
  // records too.
  const std::vector<Case> cases = {
      {"$a", "$a", "short"},
      {"$b", "$other", ""},
      {"$c" + std::string(126, 'k'), "$c" + std::string(126, 'k'), std::string(127, 'x')},
      {"$d" + std::string(200, 'k'), "$e" + std::string(300, 'e'), std::string(128, 'y')},
      {"$f", "$f", std::string(16'384, 'z') + "é"},
      {"$g", "", "an empty event id"},
  };
  StoredRoom room;
  for (const Case& c : cases) room.append(c.key, c.event_id, c.body, 7, 3);
  // finish closes the room after the last append, and the reads below come only after it.
  room.finish();
  ASSERT_EQ(room.size(), cases.size());
  std::uint64_t bytes = 0;
  // One reader serves all the bodies, so each body is compared before the next is read.
  BodyReader reader;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(room.key(i), cases[i].key) << i;
    EXPECT_EQ(room.event_id(i), cases[i].event_id) << i;
    EXPECT_EQ(room.body(i, reader), cases[i].body) << i;
    EXPECT_EQ(room.find(cases[i].key), i);
    bytes += cases[i].body.size();
  }
  // body_bytes adds up the bodies alone, without keys or event ids.
  EXPECT_EQ(room.body_bytes, bytes);
  // "$b0" sorts directly after the stored "$b", so a lookup that accepted a neighbour or a prefix
  // would fail here.
  EXPECT_FALSE(room.find("$b0"));
}

TEST(SearchMaintenance, PagesRedactionsAndLockedEvents) {
  auto store = new_memory_only_store(store_account);
  ChatMessage locked = text_message("$1", "");
  locked.event_type = "m.room.encrypted";
  ChatMessage pending = text_message("$p", "echo");
  pending.pending = true;
  ChatMessage file = text_message("$f", "hello");
  file.media_filename = "cat.png";
  ChatMessage bare_file = text_message("$g", "");
  bare_file.media_filename = "cat.png";
  ChatMessage state = text_message("$s", "topic");
  state.event_type = "m.room.topic";
  // The page holds $1 twice, first encrypted and then readable. The readable copy becomes the
  // document and clears the locked entry. Pending messages and state events are left out. A
  // timestamp may carry a plus sign, but a negative, empty or too large one drops the message:
  // 18446744073709551616 is 2^64, one more than 64 bits can hold.
  ASSERT_TRUE(index_messages(*store, "!r:x", "Room", {locked, text_message("$1", "decrypted"), pending, file, bare_file, state,
                                                      text_message("$t1", "a", "+42"), text_message("$t2", "a", "-5"),
                                                      text_message("$t3", "a", ""), text_message("$t4", "a", "18446744073709551616")},
                             false));
  const RoomIndex r = room_of(*store, "!r:x");
  EXPECT_TRUE(r.locked_events.empty());
  EXPECT_EQ(r.documents.at("$1").body, "decrypted");
  EXPECT_FALSE(r.documents.contains("$p"));
  EXPECT_FALSE(r.documents.contains("$s"));
  // Text and file name are joined by a line break so that both can be found. Without text, the
  // name stands alone with no leading break.
  EXPECT_EQ(r.documents.at("$f").body, "hello\ncat.png");
  EXPECT_EQ(r.documents.at("$g").body, "cat.png");
  EXPECT_EQ(r.documents.at("$t1").timestamp, 42u);
  for (const char* skipped : {"$t2", "$t3", "$t4"}) EXPECT_FALSE(r.documents.contains(skipped)) << skipped;
  EXPECT_EQ(r.documents.at("$1").sender_name, "@s:x");  // no display name: the user id

  ChatMessage redacted = text_message("$f", "");
  redacted.redacted = true;
  // The redaction removes the document and also records its id, which is what turns away the copy
  // sent next.
  ASSERT_TRUE(index_messages(*store, "!r:x", "Room", {redacted}, false));
  ASSERT_TRUE(index_messages(*store, "!r:x", "Room", {file}, false));  // the old copy does not come back
  EXPECT_FALSE(room_of(*store, "!r:x").documents.contains("$f"));
  // A redaction may arrive before anything else from its room. The room is then created, with its
  // id as its name, so the redaction is not lost.
  ASSERT_TRUE(record_redactions(*store, "!new:x", {"$x"}));
  EXPECT_EQ(room_of(*store, "!new:x").room_name, "!new:x");
  EXPECT_TRUE(room_of(*store, "!new:x").redacted.contains("$x"));
  SearchRequest request;
  request.text = "hello";
  EXPECT_TRUE(run_message_search(*store, request)->results.empty());
}

TEST(SearchMaintenance, Limits) {
  auto store = new_memory_only_store(store_account);
  std::vector<ChatMessage> page;
  for (int i = 0; i < 20'000; ++i) page.push_back(text_message("$" + std::to_string(100000 + i), "x", std::to_string(1000 + i)));
  // These two come last in the page but carry the oldest time, so the limit must drop by timestamp
  // and not by arrival. The page has 20,002 messages, two over the limit, and both go.
  page.push_back(text_message("$b", "x", "5"));
  page.push_back(text_message("$a", "x", "5"));  // same oldest time, smaller id: goes first
  ASSERT_TRUE(index_messages(*store, "!r:x", "Room", page, false));
  const RoomIndex r = room_of(*store, "!r:x");
  EXPECT_EQ(r.documents.size(), 20'000u);
  EXPECT_TRUE(r.truncated);
  EXPECT_FALSE(r.documents.contains("$a"));
  EXPECT_FALSE(r.documents.contains("$b"));
  EXPECT_TRUE(r.documents.contains("$100000"));

  auto bytes = new_memory_only_store(store_account);
  page.clear();
  const std::string body(419, 'y');  // 20,000 bodies of 419 bytes: 8,380,000
  for (int i = 0; i < 20'000; ++i) page.push_back(text_message("$" + std::to_string(100000 + i), body, std::to_string(1000 + i)));
  // The surplus sits on the newest message, and the count is exactly at its own limit, so only the
  // byte limit of 8,388,608 can act. Dropping the oldest body frees 419 bytes, which is enough, so
  // 19,999 remain.
  page.back().body += std::string(8'609, 'z');  // 8,388,609 in all: one byte over
  ASSERT_TRUE(index_messages(*bytes, "!r:x", "Room", page, false));
  const RoomIndex b = room_of(*bytes, "!r:x");
  EXPECT_EQ(b.documents.size(), 19'999u);
  EXPECT_FALSE(b.documents.contains("$100000"));
  EXPECT_TRUE(b.truncated);
}

TEST(SearchMaintenance, FileNeverOutgrowsTheReader) {
  // Names are not counted by the limits and control characters grow six-fold in JSON: the oldest
  // documents go until the file fits.
  testing::TempDir tmp;
  auto store = load_search_index(store_account, tmp.path(), key_of(4));
  ASSERT_TRUE(store);
  std::vector<ChatMessage> page;
  for (int i = 0; i < 20; ++i) {
    // As JSON escapes of six bytes, a body takes 600,000 bytes and a name 6,000,000. The raw
    // bodies total just 2,000,000 bytes, well within the byte limit, so only the size of the file
    // can force documents out.
    page.push_back(text_message("$" + std::to_string(10 + i), std::string(100'000, '\x01'), std::to_string(i)));
    page.back().sender_display_name = std::string(1'000'000, '\x01');
  }
  ASSERT_TRUE(index_messages(**store, "!r:x", "Room", page, false));
  const fs::path file = tmp.path() / search_index_file_name("!r:x");
  EXPECT_LE(fs::file_size(file), max_index_file_bytes);
  const RoomIndex r = room_of(**store, "!r:x");
  EXPECT_TRUE(r.truncated);
  // Trimming stops once the file fits and does not empty the room.
  EXPECT_GE(r.documents.size(), 5u);
  EXPECT_FALSE(r.documents.contains("$10"));  // the oldest went first
  // The written file must also pass the loader, which would otherwise refuse the whole index at
  // the next start.
  EXPECT_TRUE(load_search_index(store_account, tmp.path(), key_of(4)));
}

}  // namespace
}  // namespace tovren::search

namespace tovren::search {
namespace {

// An operation that leaves by an exception while it holds the store's lock breaks it: from then on
// every operation that takes the lock answers "Search index is unavailable" and changes nothing.
TEST(SearchStoreLock, AHolderLeftByAnExceptionMakesTheIndexUnavailable) {
  SearchStoreHandle store = new_memory_only_store(std::string(64, 'e'));
  ASSERT_TRUE(index_messages(*store, "!r:x", "Room", {text_message("$1", "harbour")}, false));
  { auto released = store->lock(); }
  ASSERT_TRUE(store->lock()) << "a holder that leaves normally keeps the lock usable";
  try {
    // The guard is destroyed while the exception unwinds, before the handler runs. That is when
    // the store learns that its holder failed.
    auto held = store->lock();
    ASSERT_TRUE(held);
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  SearchRequest request;
  request.text = "harbour";
  // Drops the value and keeps only success or the error, so that calls with different result types
  // fit in one table.
  auto status_of = [](const auto& result) { return result ? Status() : Status(std::unexpected(result.error())); };
  // The calls run in the order listed, all after the failure. Reset is among them: it needs the
  // lock too, so it cannot bring the store back.
  const std::pair<const char*, Status> answers[] = {
      {"lock", status_of(store->lock())},
      {"index", index_messages(*store, "!r:x", "Room", {text_message("$2", "harbour again")}, false)},
      {"search", status_of(run_message_search(*store, request))},
      {"reset", reset_search_store(*store)},
  };
  for (const auto& [what, answer] : answers) {
    ASSERT_FALSE(answer) << what;
    EXPECT_EQ(answer.error().full_text(), "Search index is unavailable") << what;
  }
}

}  // namespace
}  // namespace tovren::search
