// The navigation store on real files: the file's JSON form and its reader's refusals, the path per
// account, and the writer's batches (newest save of a path wins, an unchanged state costs nothing,
// a failed write is tried again, flushes complete in order, selections sorted by scope).
#include "ui/session_port/navigation_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <thread>

#include "base/files.h"
#include "root_fixtures.h"

namespace tovren::ui::navigation_store_test {
namespace {

using Kind = NavigationScope::Kind;
using Sel = NavigationSelection::Kind;

NavigationScope home() { return {Kind::Home, {}}; }
NavigationScope direct() { return {Kind::Direct, {}}; }
NavigationScope space(std::string id) { return {Kind::Space, std::move(id)}; }

// Binary mode keeps the bytes as they are on disk, so the comparisons are exact. A file that can't
// be opened gives an empty string.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NavigationStore, WritesCompactJsonAndReadsOnlyTheStatesShape) {
  // Covers the three scope kinds and the four selection kinds. Those without an id are written as
  // a plain string, those with one as an object with a single key. The selections are an array of
  // pairs, since a scope can itself be an object and JSON allows only strings as keys.
  const NavigationState state{space("!s:x"),
                              {{direct(), {Sel::Invites, {}}},
                               {home(), {Sel::Room, "!r:x"}},
                               {space("!s:x"), {Sel::SpacePreview, "!p:x"}},
                               {space("!t:x"), {Sel::Empty, {}}}}};
  const std::string text = navigation_state_text(state);
  EXPECT_EQ(text, R"({"scope":{"Space":"!s:x"},"selections":[["Direct","Invites"],["Home",{"Room":"!r:x"}],)"
                  R"([{"Space":"!s:x"},{"SpacePreview":"!p:x"}],[{"Space":"!t:x"},"Empty"]]})");
  auto back = parse_navigation_state(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, state);

  // Two of the texts are ordinary literals because a raw string would keep \n or \xff as typed
  // characters; the byte 0xff can't occur in UTF-8. `text` is a std::string so that the nested
  // case can be built at run time.
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  } cases[] = {
      {"keys in the other order", R"({"selections":[["Home","Empty"]],"scope":"Direct"})", true},
      {"an extra key", R"({"scope":"Home","selections":[],"later":{"a":[1]}})", true},
      {"the two values as an array", R"(["Home",[["Direct","Invites"]]])", true},
      {"white space around", " \n{\"scope\" : \"Home\" , \"selections\" : [ ] }\t", true},
      {"unknown scope name", R"({"scope":"Work","selections":[]})", false},
      {"scope name in lower case", R"({"scope":"home","selections":[]})", false},
      {"missing selections", R"({"scope":"Home"})", false},
      {"missing scope", R"({"selections":[]})", false},
      {"a key given twice", R"({"scope":"Home","scope":"Home","selections":[]})", false},
      {"a space without its id", R"({"scope":{"Space":null},"selections":[]})", false},
      {"a space object with two keys", R"({"scope":{"Space":"!s","Home":"!s"},"selections":[]})", false},
      {"a pair of three", R"({"scope":"Home","selections":[["Home","Empty","Empty"]]})", false},
      {"an unknown selection", R"({"scope":"Home","selections":[["Home","Everything"]]})", false},
      {"a room without its id", R"({"scope":"Home","selections":[["Home",{"Room":7}]]})", false},
      {"selections not an array", R"({"scope":"Home","selections":{}})", false},
      {"an array of three", R"(["Home",[],1])", false},
      {"truncated", R"({"scope":"Home","selections":[)", false},
      {"a second value after it", R"({"scope":"Home","selections":[]}{})", false},
      {"not UTF-8", "{\"scope\":{\"Space\":\"\xff\"},\"selections\":[]}", false},
      {"nested past the limit", std::string(5000, '[') + std::string(5000, ']'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_navigation_state(c.text).has_value(), c.reads) << c.name;
}

TEST(NavigationStore, ReadsRealFilesAndNamesThemByTheAccountDigest) {
  QTemporaryDir dir;
  const std::filesystem::path root = dir.path().toStdString();
  // This file is never created: the path is worked out from its name alone, and the folder is
  // placed beside it.
  const auto settings = root / "config" / "tovren" / "settings.toml";
  const std::string account(64, 'a');
  auto path = navigation_file_path(account, settings);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), root / "config" / "tovren" / "navigation");
  const std::string name = path->filename().string();
  EXPECT_EQ(name.size(), 64u + 5u);
  // The first character that is not a lower-case hex digit is the dot at index 64, so the 64
  // before it all are.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_EQ(name.substr(64), ".json");
  EXPECT_NE(navigation_file_path(std::string(64, 'b'), settings), path) << "two accounts, two files";
  EXPECT_EQ(navigation_file_path("", settings), std::nullopt) << "no session, no path";
  EXPECT_EQ(navigation_file_path(account, std::nullopt), std::nullopt);

  EXPECT_EQ(read_navigation_file(*path), std::nullopt) << "missing";
  ASSERT_TRUE(write_cache_file_atomically(*path, std::string_view(R"({"scope":"Direct","selections":[]})")));
  EXPECT_EQ(read_navigation_file(*path), (NavigationState{direct(), {}}));
  // This replaces the good file from the step before, so the reader must give nothing, not the
  // earlier state or the part of the text it could read.
  ASSERT_TRUE(write_cache_file_atomically(*path, std::string_view(R"({"scope":"Direct","selecti)")));
  EXPECT_EQ(read_navigation_file(*path), std::nullopt) << "truncated";
  // The folder exists by now because the writes above put a file in it, so this differs from the
  // missing path.
  EXPECT_EQ(read_navigation_file(path->parent_path()), std::nullopt) << "a folder";
}

TEST(NavigationStore, SelectionsAreWrittenSortedByTheirScopesText) {
  // Quotes and backslashes in the id are escaped, so the sort text of !a"b\c is longer than the id
  // itself.
  EXPECT_EQ(navigation_scope_sort_text(space(R"(!a"b\c)")), R"(Space("!a\"b\\c"))");
  NavigationState state{home(), {{space("!z"), {}}, {home(), {}}, {space("!a"), {}}, {direct(), {}}}};
  // Plain text order decides: "Direct" comes before "Home", "Home" before "Space(", and two spaces
  // are ordered by their ids.
  auto sorted = sorted_navigation_state(state);
  ASSERT_EQ(sorted.selections.size(), 4u);
  EXPECT_EQ(sorted.selections[0].first, direct());
  EXPECT_EQ(sorted.selections[1].first, home());
  EXPECT_EQ(sorted.selections[2].first, space("!a"));
  EXPECT_EQ(sorted.selections[3].first, space("!z"));
}

// The real atomic write, counted per path; a path listed in `refuse` fails once.
struct CountingWrite {
  // Held by shared pointers because the returned function is copied into the writer: the copies
  // and the test see the same counts. The maps have no lock, so a test with a writer thread may
  // touch them only before it starts or after a flush has completed.
  std::shared_ptr<std::map<std::filesystem::path, int>> writes = std::make_shared<std::map<std::filesystem::path, int>>();
  std::shared_ptr<std::map<std::filesystem::path, int>> refuse = std::make_shared<std::map<std::filesystem::path, int>>();
  NavigationFileWrite function() const {
    return [writes = writes, refuse = refuse](const std::filesystem::path& path, std::string_view bytes) -> Status {
      // Counted before the refusal, so a failed attempt is a write too.
      ++(*writes)[path];
      if (auto r = refuse->find(path); r != refuse->end() && r->second > 0) {
        --r->second;
        return fail("disk full");
      }
      return write_cache_file_atomically(path, bytes);
    };
  }
};

TEST(NavigationStore, AQueuedBurstIsOneWriteOfTheNewestStatePerFile) {
  QTemporaryDir dir;
  const std::filesystem::path a = std::filesystem::path(dir.path().toStdString()) / "navigation" / "a.json";
  const std::filesystem::path b = std::filesystem::path(dir.path().toStdString()) / "navigation" / "b.json";
  CountingWrite counter;
  auto channel = make_navigation_writer_channel();
  // Everything is queued before the writer runs: one batch.
  ASSERT_TRUE(channel.sender.save(a, {home(), {{home(), {Sel::Room, "!1"}}}}));
  ASSERT_TRUE(channel.sender.save(b, {direct(), {}}));
  ASSERT_TRUE(channel.sender.save(a, {home(), {{home(), {Sel::Room, "!2"}}}}));
  ASSERT_TRUE(channel.sender.save(a, {home(), {{home(), {Sel::Room, "!3"}}}}));
  auto flushed = channel.sender.flush();
  ASSERT_TRUE(flushed);
  // This has to come before the writer runs on the test's own thread: with a sender left it would
  // wait for more work and not return.
  channel.sender = NavigationWriter();  // the last sender goes: the writer ends after the batch
  run_navigation_writer(channel.receiver, counter.function());

  EXPECT_EQ((*counter.writes)[a], 1);
  EXPECT_EQ((*counter.writes)[b], 1);
  EXPECT_EQ(file_text(a), R"({"scope":"Home","selections":[["Home",{"Room":"!3"}]]})");
  // A wait of zero only asks for the state: the writer has returned, so the flush queued behind
  // the four saves must be complete already.
  EXPECT_EQ(flushed->wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(NavigationStore, UnchangedStatesCostNothingAndAFailedWriteIsTriedAgain) {
  QTemporaryDir dir;
  const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "navigation" / "n.json";
  CountingWrite counter;
  (*counter.refuse)[path] = 1;
  auto channel = make_navigation_writer_channel();
  std::thread writer([receiver = channel.receiver, write = counter.function()] { run_navigation_writer(receiver, write); });
  // The channel's own sender is emptied after the copy, which leaves `sender` as the last one;
  // otherwise clearing it at the end would not stop the thread.
  NavigationWriter sender = channel.sender;
  channel.sender = NavigationWriter();

  // Waits until the saves queued before the flush have been handled, which makes the counts and
  // the file readable from this thread. The lambda returns nothing because ASSERT_TRUE needs a
  // void function.
  auto settle = [&] {
    auto done = sender.flush();
    ASSERT_TRUE(done);
    done->wait();
  };
  // A flush with nothing before it completes at once.
  settle();
  // The space is put before home on purpose: the file below has home first, so the writer sorts
  // before it writes.
  const NavigationState first{home(), {{space("!s"), {}}, {home(), {Sel::Room, "!r"}}}};
  sender.save(path, first);
  settle();
  EXPECT_EQ((*counter.writes)[path], 1);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the first write failed";
  sender.save(path, first);  // the same state again: written, since the last write failed
  settle();
  EXPECT_EQ((*counter.writes)[path], 2);
  EXPECT_EQ(file_text(path), R"({"scope":"Home","selections":[["Home",{"Room":"!r"}],[{"Space":"!s"},"Empty"]]})");
  // Equal once sorted: nothing is written.
  sender.save(path, NavigationState{home(), {{home(), {Sel::Room, "!r"}}, {space("!s"), {}}}});
  // Both saves differ at most in the order of their selections from what the second attempt wrote,
  // so the count stays at 2 whether they are handled in one batch or two.
  sender.save(path, first);
  settle();
  EXPECT_EQ((*counter.writes)[path], 2);

  // Must precede the join, which would otherwise wait for a thread that is still waiting for
  // saves.
  sender = NavigationWriter();  // the last sender goes: the thread ends
  writer.join();
}

}  // namespace
}  // namespace tovren::ui::navigation_store_test
