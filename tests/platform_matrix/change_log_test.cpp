// The store's change log: a reader that saw a sequence number gets each room changed after it once,
// whatever was logged before, and a change of everything answers as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mx/store/change_log.h"

namespace {

using mx::store::ChangeLog;
using mx::store::PendingChanges;

std::vector<std::string> sorted(std::vector<std::string> rooms) {
  std::sort(rooms.begin(), rooms.end());
  return rooms;
}

TEST(ChangeLog, EachReaderGetsTheRoomsChangedAfterWhatItSawOnce) {
  ChangeLog log;
  EXPECT_TRUE(log.since(0).everything);  // nothing seen yet
  const auto start = log.since(0).now;
  EXPECT_FALSE(log.since(start).everything);
  EXPECT_TRUE(log.since(start).rooms.empty());

  log.record(PendingChanges{{"!a", "!b"}, false});
  const auto after_ab = log.since(start).now;
  log.record(PendingChanges{{"!c"}, false});
  const auto after_c = log.since(start).now;
  log.record(PendingChanges{{"!a"}, false});  // !a again: it moves to its last change
  log.record(PendingChanges{});               // an empty write records nothing
  const auto after_a = log.since(start).now;
  log.record(PendingChanges{{"!b"}, false});

  struct Case {
    std::uint64_t seen;
    std::vector<std::string> rooms;
  };
  const std::vector<Case> cases = {
      {start, {"!a", "!b", "!c"}},
      {after_ab, {"!a", "!b", "!c"}},
      {after_c, {"!a", "!b"}},
      {after_a, {"!b"}},
      {log.since(start).now, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    const auto changes = log.since(c.seen);
    EXPECT_FALSE(changes.everything);
    EXPECT_EQ(sorted(changes.rooms), c.rooms);
  }
  EXPECT_EQ(after_a, after_c + 1);  // the empty write took no number
}

TEST(ChangeLog, AChangeOfEverythingAnswersEveryReaderThatSawLess) {
  ChangeLog log;
  const auto start = log.since(0).now;
  log.record(PendingChanges{{"!a"}, false});
  const auto before = log.since(start).now;
  log.record(PendingChanges{{"!b"}, true});
  EXPECT_TRUE(log.since(start).everything);
  EXPECT_TRUE(log.since(before).everything);
  const auto after = log.since(before).now;
  log.record(PendingChanges{{"!a"}, false});
  const auto changes = log.since(after);
  EXPECT_FALSE(changes.everything);
  EXPECT_EQ(changes.rooms, std::vector<std::string>{"!a"});
}

// Many rooms logged, a few changed since: the answer holds those alone, each once.
TEST(ChangeLog, AFewChangesAmongManyRoomsAreAnsweredAlone) {
  ChangeLog log;
  for (int i = 0; i < 2000; ++i) log.record(PendingChanges{{"!room" + std::to_string(i)}, false});
  const auto seen = log.since(1).now;
  for (int round = 0; round < 3; ++round) {
    log.record(PendingChanges{{"!room7", "!room1999"}, false});
    log.record(PendingChanges{{"!room7"}, false});
  }
  EXPECT_EQ(sorted(log.since(seen).rooms), (std::vector<std::string>{"!room1999", "!room7"}));
}

}  // namespace
