// Desktop notifications through the freedesktop Notifications service on the session bus. Each one is
// shown and followed by a short-lived thread of its own, so the UI thread never waits for the bus; when
// the user opens it, its target comes back to the UI on a channel.
#pragma once

#include <QObject>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovren {

// What a notification opens: the account that raised it (its identifier) and, for one about a
// conversation, that room and, for a message in a thread, the thread's root.
struct NotificationTarget {
  std::string account_id;
  std::optional<std::string> room_id;
  std::optional<std::string> thread_root;

  bool operator==(const NotificationTarget&) const = default;
};

// The sending end of the notification-action channel: usable from any thread, never blocks.
class NotificationTargetSender {
 public:
  struct State;
  NotificationTargetSender() = default;
  explicit NotificationTargetSender(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // False (the target is dropped) when the receiving end is gone.
  bool send(NotificationTarget target) const;

 private:
  std::shared_ptr<State> state_;
};

// The receiving end, living on the UI thread: `target_ready` is emitted there for each target sent;
// `take` hands them out in the order they were sent. Destroying it closes the channel.
class NotificationActionChannel : public QObject {
  Q_OBJECT
 public:
  explicit NotificationActionChannel(QObject* parent = nullptr);
  ~NotificationActionChannel() override;
  NotificationTargetSender sender() const;
  std::optional<NotificationTarget> take();

 signals:
  void target_ready();

 private:
  std::shared_ptr<NotificationTargetSender::State> state_;
};

struct NotificationRequest {
  std::string title;  // the summary
  std::string body;   // plain text; escaped before it is sent, since services may read it as markup
  NotificationTarget target;
  NotificationTargetSender target_sender;
};

inline constexpr const char* notification_thread_name = "desktop-notification";

// "&", "<" and ">" as entities, so remote text is never read as markup.
std::string escape_notification_body(std::string_view text);

// Starts a detached "desktop-notification" thread running run_desktop_notification and returns at once.
void show_desktop_notification(std::string title, std::string body, NotificationTarget target,
                               NotificationTargetSender target_sender);

// Shows the notification and waits on this thread until it ends: the "default" or "open" action sends
// the target; a close or any other action drops it. A failure to show it is written to standard error.
void run_desktop_notification(NotificationRequest request);

}  // namespace tovren
