// The steps a saved-session restore reports on its way, for the window to show: a restore runs on
// the session port, which knows no window, and the window listens here once at start.
#pragma once

#include <QObject>

#include <cstdint>

namespace tovren::ui::port {

class RestoreProgress : public QObject {
  Q_OBJECT

 public:
  static RestoreProgress* instance();
  // The restore of request `request` read its saved session from the credential store and opens
  // the session's stores.
  void announce_opening(std::uint64_t request) { emit opening(static_cast<quint64>(request)); }

 signals:
  void opening(quint64 request);
};

}  // namespace tovren::ui::port
