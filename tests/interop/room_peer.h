// A member of an encrypted room on matrix-js-sdk with its Rust crypto (room_peer.mjs), a client
// nobody here wrote, for window tests: it signs in as a new device of the user and sends text
// messages on request, encrypted as the room is.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <string>

#include "window_session.h"

namespace tovren::testing {

// The peer's device, spoken to over its standard streams.
class RoomPeer {
 public:
  RoomPeer(WindowSession& session, const QString& user, const QString& password) {
    peer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer_.setWorkingDirectory(QStringLiteral(TOVREN_INTEROP_DIR));
    peer_.start(QStringLiteral(TOVREN_NODE_PROGRAM),
                {QStringLiteral("room_peer.mjs"), q(session.homeserver().base_url()), user, password});
    if (!peer_.waitForStarted(10000)) throw WindowTestFailure("node did not start");
  }
  ~RoomPeer() {
    peer_.closeWriteChannel();
    if (!peer_.waitForFinished(5000)) peer_.kill();
    peer_.waitForFinished(2000);
  }

  // The next line whose "event" is `event`; the window keeps running while it waits.
  QJsonObject next(const QString& event) {
    for (int tries = 0; tries < 1200; ++tries) {
      while (peer_.canReadLine()) {
        QJsonObject line = QJsonDocument::fromJson(peer_.readLine()).object();
        const QString said = line.value(QStringLiteral("event")).toString();
        if (said == QStringLiteral("error")) throw WindowTestFailure(line.value(QStringLiteral("error")).toString().toStdString());
        if (said == event) return line;
      }
      if (peer_.state() == QProcess::NotRunning) throw WindowTestFailure("the js-sdk peer ended early");
      QTest::qWait(50);
    }
    throw WindowTestFailure("the js-sdk peer never said " + event.toStdString());
  }

  // Sends once bob's crypto knows `device` of `user`.
  void send(const std::string& room, const QString& body, const std::string& user, const std::string& device) {
    QJsonObject cmd{{QStringLiteral("cmd"), QStringLiteral("send")},  {QStringLiteral("room_id"), q(room)},
                    {QStringLiteral("body"), body},                    {QStringLiteral("user_id"), q(user)},
                    {QStringLiteral("device_id"), q(device)}};
    peer_.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    next(QStringLiteral("sent"));
  }

 private:
  QProcess peer_;
};

}  // namespace tovren::testing
