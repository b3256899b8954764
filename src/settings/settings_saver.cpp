/*
 * Save requests gather on the UI thread and a single background thread writes them, with the
 * one-record slot next_ between the two. A request waits in pending_ until the timer or flush()
 * moves it through hand_to_writer() into next_; writer_loop() takes it from there and writes it
 * with the mutex released, so the UI thread is not held up by the disk. next_, busy_, stop_ and
 * writes_finished_ are touched only under mutex_.
 */
#include "settings/settings_saver.h"

#include <cstdio>
#include <system_error>

#include "settings/live_settings.h"

namespace tovren {
namespace {

void report(const std::string& line) {
  std::fprintf(stderr, "tovren: %s\n", line.c_str());
  std::fflush(stderr);
}

// A settings file that exists but cannot be used is moved aside instead of being replaced, so that
// the settings it holds can still be recovered by hand.
void keep_unusable_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
  auto read = read_settings_file(path);
  if (read) return;
  std::filesystem::path backup = path;
  backup += ".bak";
  std::filesystem::rename(path, backup, ec);
  if (ec) {
    report("could not keep the unreadable settings file " + path.string() + " as " + backup.string() + ": " +
           ec.message());
    return;
  }
  report("the settings file " + path.string() + " could not be read (" + read.error().full_text() +
         "); it was kept as " + backup.string());
}

}  // namespace

SettingsSaver::SettingsSaver(std::optional<std::filesystem::path> path, bool demo_mode, QObject* parent)
    : QObject(parent), path_(std::move(path)), demo_mode_(demo_mode) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDebounce);
  connect(&timer_, &QTimer::timeout, this, &SettingsSaver::hand_to_writer);
}

SettingsSaver::~SettingsSaver() {
  flush(std::chrono::hours(1));
  {
    // Setting stop_ under the mutex keeps the writer from missing it between testing its condition
    // and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void SettingsSaver::request_save(SettingsFile settings, std::uint64_t generation) {
  if (demo_mode_ || !path_) return;
  // An equal generation passes: after 7, another 7 replaces the pending record and a 6 is dropped.
  if (generation < newest_generation_) return;
  newest_generation_ = generation;
  pending_ = std::move(settings);
  timer_.start();
}

void SettingsSaver::hand_to_writer() {
  timer_.stop();
  if (!pending_) return;
  SettingsFile record = std::move(*pending_);
  pending_.reset();
  {
    std::lock_guard lock(mutex_);
    next_ = std::move(record);  // replaces a newer-than-written record the writer has not started
    // The thread starts with the first record handed over. It blocks on mutex_ until this scope
    // ends and tests next_ before sleeping, so a notify that comes too early loses nothing.
    if (!writer_.joinable()) {
      try {
        writer_ = std::thread([this] { writer_loop(); });
      } catch (const std::system_error& e) {
        // With no writer, a record left here would hold flush() for its whole timeout. The next
        // hand-over tries to start the thread again.
        next_.reset();
        report(std::string("could not save settings: ") + e.what());
        return;
      }
    }
  }
  wake_.notify_one();
}

bool SettingsSaver::flush(std::chrono::milliseconds timeout) {
  hand_to_writer();
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return !next_ && !busy_; });
}

std::uint64_t SettingsSaver::writes_finished() const {
  std::lock_guard lock(mutex_);
  return writes_finished_;
}

void SettingsSaver::writer_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || next_; });
    // Woken with an empty slot means stop_ is set; a record still waiting is written before the
    // thread ends.
    if (!next_) return;
    SettingsFile record = std::move(*next_);
    next_.reset();
    // While the file is being written next_ is already empty, so only busy_ tells flush() that
    // work remains.
    busy_ = true;
    lock.unlock();
    write_one(record);
    lock.lock();
    busy_ = false;
    ++writes_finished_;
    if (!next_) idle_.notify_all();
  }
}

void SettingsSaver::write_one(const SettingsFile& settings) {
  if (!checked_existing_file_) {
    checked_existing_file_ = true;
    keep_unusable_file(*path_);
  }
  if (auto saved = save_settings_file(settings, *path_); !saved)
    report("could not save settings: " + saved.error().full_text());
}

}  // namespace tovren
