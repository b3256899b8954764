#include "ui/ptt/ptt_channels.h"

#include <QMetaObject>

namespace tovren::ui {

PttChannels::PttChannels(QObject* parent) : QObject(parent) {
  // The senders call these on their own threads; the signals reach the UI thread queued.
  events.set_notify([this] { QMetaObject::invokeMethod(this, &PttChannels::eventsReady, Qt::QueuedConnection); });
  statuses.set_notify([this] { QMetaObject::invokeMethod(this, &PttChannels::statusReady, Qt::QueuedConnection); });
  tokens.set_notify([this] { QMetaObject::invokeMethod(this, &PttChannels::tokenReady, Qt::QueuedConnection); });
}

}  // namespace tovren::ui
