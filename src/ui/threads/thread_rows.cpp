/*
 * Turns thread roots into the order and the strings a list of threads shows. arrange_threads
 * filters the roots, dates them, sorts them and marks where a group starts; the text functions
 * then work on one root at a time. Nothing is kept between calls, and the current time is passed
 * in, so a label and its group agree only when both get the same now_ms.
 */
#include "ui/threads/thread_rows.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <limits>

#include "ui/app/timeline_rows.h"
#include "ui/threads/thread_summaries.h"
#include "ui/labels/member_names.h"

namespace tovren::ui::threads {

std::string thread_preview_text(std::string_view body) {
  const QString collapsed = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())).simplified();
  return collapsed.isEmpty() ? std::string("Message") : collapsed.toStdString();
}

std::optional<std::int64_t> thread_activity_time(const ChatMessage& root) {
  if (root.thread.latest_timestamp && *root.thread.latest_timestamp > 0) return root.thread.latest_timestamp;
  const std::optional<std::int64_t> own = read_message_time(root.timestamp);
  if (own && *own > 0) return own;
  return std::nullopt;
}

std::string thread_activity_label(std::int64_t activity_ms, std::int64_t now_ms) {
  std::int64_t d = 0;
  if (activity_ms < now_ms) {
    // Saturates instead of overflowing for times far apart.
    if (activity_ms < 0 && now_ms > std::numeric_limits<std::int64_t>::max() + activity_ms) d = std::numeric_limits<std::int64_t>::max();
    else d = now_ms - activity_ms;
  }
  // A future time leaves d at 0 and reads as just now. Divisions truncate: 3'599'999 ms gives "59m
  // ago" and 3'600'000 gives "1h ago".
  if (d < 60'000) return "Active just now";
  if (d < 3'600'000) return "Active " + std::to_string(d / 60'000) + "m ago";
  if (d < 86'400'000) return "Active " + std::to_string(d / 3'600'000) + "h ago";
  if (d < recent_thread_window_ms) return "Active " + std::to_string(d / 86'400'000) + "d ago";
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(activity_ms).toLocalTime();
  if (!when.isValid()) return {};
  // The C locale keeps month names in English whatever the system language; the date itself is
  // local.
  return "Active " + QLocale::c().toString(when.date(), QStringLiteral("MMM d, yyyy")).toStdString();
}

std::string thread_author_name(const ChatMessage& root) {
  if (root.sender_display_name) return drawn_name(*root.sender_display_name);
  const std::string& id = root.sender;
  const auto colon = id.find(':');
  // For "@alice:host" the colon is at 6, so substr(1, 5) gives "alice". An id without the '@' or
  // the colon is returned whole.
  if (!id.empty() && id.front() == '@' && colon != std::string::npos) return id.substr(1, colon - 1);
  return id;
}

std::string thread_started_by(const ChatMessage& root) {
  const std::uint64_t count = root.thread.reply_count;
  return "Started by " + thread_author_name(root) + " \u00B7 " + std::to_string(count) + (count == 1 ? " reply" : " replies");
}

std::string thread_filter_query(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toLower().toStdString();
}

namespace {
// Only the haystack is lowered here, so the query must already come from thread_filter_query.
bool contains_lowered(const std::string& haystack, const std::string& query) {
  return QString::fromStdString(haystack).toLower().contains(QString::fromStdString(query));
}
}  // namespace

bool thread_matches_filter(const std::string& query, const ChatMessage& root) {
  if (query.empty()) return true;
  // Matching uses the preview, so a blank body is found by "message".
  return contains_lowered(thread_preview_text(root.body), query) || contains_lowered(root.sender, query) ||
         (root.sender_display_name && contains_lowered(*root.sender_display_name, query));
}

std::vector<ThreadListEntry> arrange_threads(const std::vector<ChatMessage>& threads, const std::string& query,
                                             std::int64_t now_ms) {
  // Entries point into `threads`, which must outlive the result unchanged.
  std::vector<ThreadListEntry> out;
  for (const ChatMessage& root : threads)
    if (thread_matches_filter(query, root)) out.push_back({&root, thread_activity_time(root), std::nullopt});
  // Two undated entries compare as equal, which keeps the ordering valid and leaves them in input
  // order.
  std::stable_sort(out.begin(), out.end(), [](const ThreadListEntry& a, const ThreadListEntry& b) {
    if (!a.activity || !b.activity) return a.activity.has_value() && !b.activity.has_value();
    return *a.activity > *b.activity;
  });
  std::optional<bool> previous_recent;
  for (ThreadListEntry& entry : out) {
    // A time in the future counts as recent; the difference saturates.
    bool recent = false;
    if (entry.activity) {
      const std::int64_t a = *entry.activity;
      // Exactly seven days is no longer recent, the same bound at which the label turns to a date.
      recent = a >= now_ms || (a >= 0 || now_ms <= std::numeric_limits<std::int64_t>::max() + a ? now_ms - a < recent_thread_window_ms : false);
    }
    // previous_recent starts empty, so the first row gets a header; after the sort the group
    // changes at most once.
    if (previous_recent != recent) entry.group_header = recent ? "Recently active" : "Older threads";
    previous_recent = recent;
  }
  return out;
}

}  // namespace tovren::ui::threads
