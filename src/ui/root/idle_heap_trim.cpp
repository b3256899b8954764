#include "ui/root/idle_heap_trim.h"

#include <QtConcurrent/QtConcurrentRun>

#include <malloc.h>

#include <algorithm>

#include "ui/test_seams.h"

namespace tovren::ui {

namespace {
// Long enough that a user flicking through rooms is not trimmed after each one.
std::chrono::milliseconds idle_delay{400};
constexpr std::chrono::seconds longest_deferral{5};

HeapTrimReadings readings;  // the window thread's

double trim_heap() {
  const auto started = std::chrono::steady_clock::now();
  malloc_trim(0);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}
}  // namespace

void set_heap_trim_idle_delay(std::chrono::milliseconds delay) { idle_delay = delay; }
HeapTrimReadings heap_trim_readings() { return readings; }

IdleHeapTrim::IdleHeapTrim(QJSEngine* engine, QObject* parent) : QObject(parent), engine_(engine) {
  idle_.setSingleShot(true);
  connect(&idle_, &QTimer::timeout, this, &IdleHeapTrim::start_trim);
  connect(&trim_, &QFutureWatcher<double>::finished, this, &IdleHeapTrim::trim_finished);
}

IdleHeapTrim::~IdleHeapTrim() { trim_.waitForFinished(); }

void IdleHeapTrim::after_step(const std::optional<std::string>& open_room, std::size_t rooms_listed) {
  const bool rooms_gone = rooms_listed < rooms_listed_;
  rooms_listed_ = rooms_listed;
  if (open_room != room_ || rooms_gone) {
    room_ = open_room;
    if (!armed_) armed_at_ = std::chrono::steady_clock::now();
    armed_ = true;
  }
  if (!armed_ || (idle_.isActive() && std::chrono::steady_clock::now() - armed_at_ > longest_deferral)) return;
  idle_.start(idle_delay);
}

void IdleHeapTrim::start_trim() {
  if (trim_.isRunning()) {
    idle_.start(idle_delay);  // the running one ends soon
    return;
  }
  armed_ = false;
  if (engine_) {
    // On the window's thread, which owns the script heap; it frees what the trim then hands back.
    const auto started = std::chrono::steady_clock::now();
    engine_->collectGarbage();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ++readings.collections;
    readings.collection_total_ms += ms;
    readings.collection_longest_ms = std::max(readings.collection_longest_ms, ms);
  }
  // On a worker: a trim walks every arena and may take milliseconds the window's thread keeps.
  trim_.setFuture(QtConcurrent::run(trim_heap));
}

void IdleHeapTrim::trim_finished() {
  const double ms = trim_.result();
  ++readings.trims;
  readings.total_ms += ms;
  readings.longest_ms = std::max(readings.longest_ms, ms);
}

}  // namespace tovren::ui
