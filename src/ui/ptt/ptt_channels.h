// The receiving ends of the push-to-talk channels on the UI thread: events of every global source,
// the status of each backend restart, and the raw recorder's tokens. Each arrival posts a drain to
// the UI thread.
#pragma once

#include <QObject>

#include "ptt/backend_selection.h"
#include "ptt/evdev_backend.h"
#include "ptt/ptt_bindings.h"

namespace tovren::ui {

class PttChannels : public QObject {
  Q_OBJECT
 public:
  explicit PttChannels(QObject* parent = nullptr);

  tovren::ptt::PttEventReceiver events;
  tovren::ptt::PttStatusReceiver statuses;
  tovren::ptt::RecorderReceiver tokens;

 signals:
  void eventsReady();
  void statusReady();
  void tokenReady();
};

}  // namespace tovren::ui
