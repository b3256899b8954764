// The shared widget rules, reachable from QML as the singleton `UiRules` (the C++ functions decide;
// QML only draws what they answer).
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tovren::ui {

class UiRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static UiRules* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE double dotScale(double progress, int index) const;
  // {width, height, diameter, gap, colour} of the typing dots; `contrast` only makes QML re-ask.
  Q_INVOKABLE QVariantMap dotsLook(bool compact, bool contrast) const;
  // {width, height, right, bottom, ring, pillWidth, pillHeight, pill} of the member typing badge.
  Q_INVOKABLE QVariantMap typingBadge(bool contrast) const;
  // The slider's new value for a key event, or undefined when the key is not the slider's.
  Q_INVOKABLE QVariant sliderKeyValue(int key, int modifiers, double value, double minimum, double maximum, double step) const;
  Q_INVOKABLE double sliderStepUp(double value, double step, double maximum) const;
  Q_INVOKABLE double sliderStepDown(double value, double step, double minimum) const;
  Q_INVOKABLE bool isContextMenuKey(int key, int modifiers) const;
  // {opacity, top} of an overlay entering (or, with closing, leaving) at linear progress t.
  Q_INVOKABLE QVariantMap layerFrame(double t, bool closing, double base_offset) const;
  Q_INVOKABLE QPointF tooltipPosition(const QRectF& anchor, double width, double height, bool above, double window_width,
                                      double window_height) const;
  Q_INVOKABLE QString deletedReason(const QString& body) const;
};

}  // namespace tovren::ui
