// The notification thread's listener for the service's answers (internal to notifications.cpp).
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tovren {

class NotificationWaiter : public QObject {
  Q_OBJECT
 public:
  // Runs this thread's event loop until notification `id` has ended.
  void wait_for(uint id);
  // True when it ended by "default" or "open".
  bool opened() const { return outcome_.value_or(false); }

 public slots:
  void action_invoked(uint id, const QString& action_key);
  void notification_closed(uint id, uint reason);

 private:
  bool check();
  QEventLoop loop_;
  std::optional<uint> id_;
  std::optional<bool> outcome_;
  std::vector<std::pair<uint, bool>> seen_;  // answers that may arrive before the id is known
};

}  // namespace tovren
