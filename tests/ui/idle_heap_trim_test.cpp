// The window's idle step after a room switch or rooms left: the script heap is collected on the
// window's thread, then the heap trimmed on a worker, once per change however many steps follow it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <chrono>
#include <memory>

#include "ui/root/idle_heap_trim.h"
#include "ui/test_seams.h"

namespace idle_heap_trim_test {

using namespace tovren::ui;

void until_trimmed(std::uint64_t before) {
  for (int i = 0; i < 10'000 && heap_trim_readings().trims == before; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  ASSERT_GT(heap_trim_readings().trims, before) << "the idle trim never ran";
}

TEST(IdleHeapTrim, AfterARoomSwitchTheScriptHeapIsCollectedThenTheHeapTrimmed) {
  set_heap_trim_idle_delay(std::chrono::milliseconds(0));
  QJSEngine engine;
  // An object only the script's garbage holds: the collection frees it.
  QPointer<QObject> garbage = new QObject;
  engine.newQObject(garbage.data());
  ASSERT_EQ(QJSEngine::objectOwnership(garbage.data()), QJSEngine::JavaScriptOwnership);
  auto trim = std::make_unique<IdleHeapTrim>(&engine, nullptr);

  const HeapTrimReadings before = heap_trim_readings();
  trim->after_step(std::string("!one:example.org"), 5);
  trim->after_step(std::string("!one:example.org"), 5);  // the same room: one trim for the switch
  until_trimmed(before.trims);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(garbage.isNull()) << "the script heap was not collected before the trim";
  const HeapTrimReadings after = heap_trim_readings();
  EXPECT_EQ(after.trims, before.trims + 1);
  EXPECT_EQ(after.collections, before.collections + 1);
  EXPECT_GE(after.collection_longest_ms, 0.0);

  // A step that opens no other room and leaves every room listed arms nothing, nor does one that
  // lists more rooms.
  trim->after_step(std::string("!one:example.org"), 5);
  trim->after_step(std::string("!one:example.org"), 7);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(heap_trim_readings().trims, after.trims);

  // Rooms gone from the list (left here or from another device) with the same room open: their
  // conversations are let go, and the heap trimmed once idle.
  trim->after_step(std::string("!one:example.org"), 3);
  until_trimmed(after.trims);
  const HeapTrimReadings after_leave = heap_trim_readings();
  EXPECT_EQ(after_leave.trims, after.trims + 1);
  EXPECT_EQ(after_leave.collections, after.collections + 1);

  // Without a script engine (the engine gone, or none given) the trim runs all the same.
  trim.reset();
  IdleHeapTrim without_engine(nullptr, nullptr);
  without_engine.after_step(std::string("!two:example.org"), 3);
  until_trimmed(after_leave.trims);
  EXPECT_EQ(heap_trim_readings().collections, after_leave.collections);
  set_heap_trim_idle_delay(std::chrono::milliseconds(400));
}

}  // namespace idle_heap_trim_test
