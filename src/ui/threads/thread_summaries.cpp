/*
 * Folds loaded messages into one summary for each thread root and writes it back onto the roots.
 * attach_thread_summaries passes the messages through visit into a table keyed by the root's event
 * id, then copies the entries to the roots in the list. The order of the passes matters: it
 * decides which participants fill the three places and which reply wins a tie in time. The text
 * functions only format a count or a time.
 */
#include "ui/threads/thread_summaries.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "ui/app/timeline_rows.h"

namespace tovren::ui::threads {

namespace {

struct Entry {
  ThreadInfo info;
  std::unordered_set<std::string> replies;
};

void add_participant(ThreadInfo& info, const std::string& user_id) {
  if (info.participants.size() >= 3) return;
  if (std::find(info.participants.begin(), info.participants.end(), user_id) != info.participants.end()) return;
  info.participants.push_back(user_id);
}

// Rows not yet sent (pending, or local ones without the event id of their echo) count for nothing.
bool not_sent(const ChatMessage& m) { return m.pending || m.event_id.empty() || m.event_id.starts_with("local:"); }

// A reply feeds its root's entry, and a root merges the summary it came with. Either may come
// first, so both branches merge into the entry and neither overwrites it whole.
void visit(std::unordered_map<std::string, Entry>& table, const ChatMessage& m) {
  if (not_sent(m)) return;
  if (m.thread.root) {
    Entry& entry = table[*m.thread.root];
    entry.replies.insert(m.event_id);
    add_participant(entry.info, m.sender);
    if (std::optional<std::int64_t> time = read_message_time(m.timestamp)) {
      // On equal times the reply seen first stays. A latest reply without a time gives way to one
      // that has it.
      const bool keep = entry.info.latest_event && entry.info.latest_timestamp && *entry.info.latest_timestamp >= *time;
      if (!keep) {
        entry.info.latest_event = m.event_id;
        entry.info.latest_sender = m.sender;
        entry.info.latest_timestamp = *time;
      }
    } else if (!entry.info.latest_event) {
      // A reply with an unreadable time is used only while there is no latest reply at all.
      entry.info.latest_event = m.event_id;
      entry.info.latest_sender = m.sender;
      entry.info.latest_timestamp.reset();
    }
    return;
  }
  if (m.thread.reply_count == 0) return;
  Entry& entry = table[m.event_id];
  entry.info.reply_count = std::max(entry.info.reply_count, m.thread.reply_count);
  entry.info.participated = entry.info.participated || m.thread.participated;
  for (const std::string& p : m.thread.participants) add_participant(entry.info, p);
  // Only a strictly later time replaces a latest reply that is already known.
  const bool later = m.thread.latest_timestamp &&
                     (!entry.info.latest_timestamp || *entry.info.latest_timestamp < *m.thread.latest_timestamp);
  if (!entry.info.latest_event || later) {
    entry.info.latest_event = m.thread.latest_event;
    entry.info.latest_sender = m.thread.latest_sender;
    entry.info.latest_timestamp = m.thread.latest_timestamp;
  }
}

}  // namespace

void attach_thread_summaries(std::vector<ChatMessage>& list, const std::vector<ChatMessage>& extra) {
  // Most conversations have no thread at all: one look at each message, no table.
  auto threaded = [](const ChatMessage& m) { return m.thread.root || m.thread.reply_count > 0; };
  if (std::none_of(list.begin(), list.end(), threaded) && std::none_of(extra.begin(), extra.end(), threaded)) return;
  std::unordered_map<std::string, Entry> table;
  for (const ChatMessage& m : extra) visit(table, m);
  for (const ChatMessage& m : list) visit(table, m);
  if (table.empty()) return;
  for (ChatMessage& m : list) {
    if (m.thread.root) continue;
    auto found = table.find(m.event_id);
    if (found == table.end()) continue;
    // Entries never set info.root, so the message is still a root after this assignment.
    m.thread = found->second.info;
    // A carried count of 5 with 3 loaded replies gives 5; a carried 2 with 3 loaded gives 3.
    m.thread.reply_count = std::max<std::uint64_t>(m.thread.reply_count, found->second.replies.size());
  }
}

void keep_thread_roots_with_summaries(std::vector<ChatMessage>& list) {
  attach_thread_summaries(list);  // before the replies go: they count for their roots
  std::erase_if(list, [](const ChatMessage& m) { return m.thread.root.has_value(); });
}

std::string thread_reply_count_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " reply" : " replies");
}

std::string thread_summary_accessible(std::uint64_t count) { return "Open thread, " + thread_reply_count_text(count); }

std::string thread_last_reply_text(const std::optional<std::int64_t>& latest_ms) {
  if (!latest_ms) return {};
  const std::int64_t ms = *latest_ms;
  // Rounds down before 1970 as well: -1 ms gives second -1, where plain division would give 0.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  char text[32];
  if (!localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%e %b, %H:%M", &local) == 0) return "Last reply ";
  return std::string("Last reply ") + text;
}

}  // namespace tovren::ui::threads
