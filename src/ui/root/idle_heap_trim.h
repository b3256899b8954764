// Hands freed heap back to the system once the window goes idle after a room switch or after rooms
// left the list. glibc keeps the pages a closed room's rows, texts and pictures freed, so without it
// the resident memory only grows as rooms are visited, though every cache stays within its bound. The script heap is collected
// first: until then its garbage holds the contexts and object data of the closed room's rows.
#pragma once

#include <QFutureWatcher>
#include <QJSEngine>
#include <QPointer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tovren::ui {

class IdleHeapTrim : public QObject {
 public:
  // `engine` (may be null): the window's script engine, collected before each trim.
  IdleHeapTrim(QJSEngine* engine, QObject* parent);
  ~IdleHeapTrim() override;

  // Called after each step of the root with the open room and how many rooms the list holds: a newly
  // opened room, or rooms gone from the list (left, or left from another device), arm the trim; a
  // step while it is armed puts it off until the window has been idle a while (never past
  // `longest_deferral` after the change, so a busy room is trimmed all the same).
  void after_step(const std::optional<std::string>& open_room, std::size_t rooms_listed);

 private:
  void start_trim();
  void trim_finished();

  QPointer<QJSEngine> engine_;
  QTimer idle_;
  std::optional<std::string> room_;
  std::size_t rooms_listed_ = 0;
  std::chrono::steady_clock::time_point armed_at_;
  bool armed_ = false;
  QFutureWatcher<double> trim_;  // one trim at a time, its milliseconds
};

}  // namespace tovren::ui
