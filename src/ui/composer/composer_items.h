// The composer's records as QML reads them: a member the "@name" completion offers, a card of the
// attachment tray, a queued correction's card.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

// A row of the "@name" completion: the member's drawn name and user id.
struct MentionItem {
  Q_GADGET
  QML_VALUE_TYPE(mentionItem)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString userId MEMBER user_id CONSTANT)

 public:
  QString name, user_id;

  bool operator==(const MentionItem&) const = default;
};

// A file waiting in the draft: its place in the draft, its name, the draft's copy (a picture's
// preview) and whether it is a picture.
struct AttachmentCardItem {
  Q_GADGET
  QML_VALUE_TYPE(attachmentCardItem)
  Q_PROPERTY(int index MEMBER index CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QUrl source MEMBER source CONSTANT)
  Q_PROPERTY(bool image MEMBER image CONSTANT)

 public:
  int index = 0;
  QString name;
  QUrl source;
  bool image = false;

  bool operator==(const AttachmentCardItem&) const = default;
};

// A queued correction of a sent message: the original's transaction id, its state line, the start
// of its text, and whether it offers a retry.
struct CorrectionCardItem {
  Q_GADGET
  QML_VALUE_TYPE(correctionCardItem)
  Q_PROPERTY(QString id MEMBER id CONSTANT)
  Q_PROPERTY(QString state MEMBER state CONSTANT)
  Q_PROPERTY(QString body MEMBER body CONSTANT)
  Q_PROPERTY(bool retry MEMBER retry CONSTANT)

 public:
  QString id, state, body;
  bool retry = false;

  bool operator==(const CorrectionCardItem&) const = default;
};

}  // namespace tovren::ui
