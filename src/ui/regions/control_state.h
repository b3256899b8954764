// A control's availability as QML reads it: `enabled`, and the tooltip saying why not.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/regions/control_availability.h"

namespace tovren::ui {

struct ControlState {
  Q_GADGET
  QML_VALUE_TYPE(controlState)
  Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
  Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)

 public:
  bool enabled = true;
  QString tooltip;

  static ControlState of(const ControlAvailability& c) { return {c.enabled, QString::fromStdString(c.tooltip)}; }
};

}  // namespace tovren::ui
