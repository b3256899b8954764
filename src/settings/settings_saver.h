// Debounced background saving of the settings file.
//
// Lives on the UI thread. Each save request restarts a 500 ms timer; when it fires, the newest
// record goes to the one writer thread, which writes the newest record it has been given (older ones
// that it has not started yet are dropped), atomically. Before its first write the saver moves a file
// that cannot be read or decoded aside to "settings.toml.bak", so that no saved setting is lost, and
// says so once on standard error. In demo mode, or without a path, nothing is ever written.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "settings/settings_file.h"

namespace tovren {

class SettingsSaver : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDebounce{500};

  // `path` is usually settings_file_path().
  SettingsSaver(std::optional<std::filesystem::path> path, bool demo_mode, QObject* parent = nullptr);
  // Flushes what is pending, then ends the writer thread.
  ~SettingsSaver() override;

  // Saves `settings` 500 ms after the last request. `generation` is the caller's settings-save
  // generation, incremented for each request; a request older than the newest one seen is ignored.
  void request_save(SettingsFile settings, std::uint64_t generation);

  // For quit and window close: hands a pending record to the writer at once and waits until every
  // record handed over is written, at most `timeout`. True when nothing is left to write.
  bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(2));

  bool save_pending() const { return pending_.has_value(); }
  // How many files the writer has finished (written or failed), for callers that wait on it.
  std::uint64_t writes_finished() const;

 private:
  void hand_to_writer();
  void writer_loop();
  void write_one(const SettingsFile& settings);

  std::optional<std::filesystem::path> path_;
  bool demo_mode_;
  QTimer timer_;
  std::optional<SettingsFile> pending_;  // waiting for the timer, UI thread only
  std::uint64_t newest_generation_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer: a record arrived, or stop
  std::condition_variable idle_;  // flush: the writer has nothing left
  std::optional<SettingsFile> next_;
  bool busy_ = false;
  bool stop_ = false;
  bool checked_existing_file_ = false;  // writer thread only
  std::uint64_t writes_finished_ = 0;
  std::thread writer_;
};

}  // namespace tovren
