// One of a room's notification levels as a list of choices draws it (the notifications popup, the
// room settings' Notifications page): its element id, label, the line under it and whether it is
// the room's level.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

struct LevelChoiceItem {
  Q_GADGET
  QML_VALUE_TYPE(levelChoiceItem)
  Q_PROPERTY(QString id MEMBER id CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString detail MEMBER detail CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)
 public:
  QString id, label, detail;
  bool selected = false;

  bool operator==(const LevelChoiceItem&) const = default;
};

}  // namespace tovren::ui
