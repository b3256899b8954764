/*
 * Cuts texts by Unicode code points and turns millisecond timestamps into clock times; the message
 * variant rereads the time zone before it calls the shared formatter.
 */
#include "ui/labels/short_labels.h"

#include <QString>

#include <cstdio>
#include <ctime>

namespace tovren::ui {

std::string first_characters(const std::string& text, std::size_t limit) {
  const std::u32string chars = QString::fromStdString(text).toStdU32String();
  if (chars.size() <= limit) return text;
  return QString::fromStdU32String(chars.substr(0, limit)).toStdString();
}

std::string message_time_text(const std::string& timestamp) {
  tzset();
  return local_time_text(timestamp);
}

std::string local_time_text(const std::string& timestamp) {
  if (timestamp.empty()) return {};
  bool ok = false;
  qint64 ms = QString::fromStdString(timestamp).toLongLong(&ok);
  if (!ok) return {};
  // Rounds down for times before 1970 too: -1 gives -1000 / 1000 = -1, where plain division would
  // give second 0.
  std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return {};
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

}  // namespace tovren::ui
