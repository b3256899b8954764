// The shared widget rules, reachable from QML as the singleton `UiRules` (the C++ functions decide;
// QML only draws what they answer).
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tovren::ui {

// The typing dots' box, each dot's diameter, the gap between them and their colour.
struct DotsLookItem {
  Q_GADGET
  QML_VALUE_TYPE(dotsLookItem)
  Q_PROPERTY(double width MEMBER width CONSTANT)
  Q_PROPERTY(double height MEMBER height CONSTANT)
  Q_PROPERTY(double diameter MEMBER diameter CONSTANT)
  Q_PROPERTY(double gap MEMBER gap CONSTANT)
  Q_PROPERTY(QColor colour MEMBER colour CONSTANT)

 public:
  double width = 0, height = 0, diameter = 0, gap = 0;
  QColor colour;

  bool operator==(const DotsLookItem&) const = default;
};

// The member typing badge: its ring's box and colour, where it stands past the avatar's corner,
// and the pill inside it.
struct TypingBadgeItem {
  Q_GADGET
  QML_VALUE_TYPE(typingBadgeItem)
  Q_PROPERTY(double width MEMBER width CONSTANT)
  Q_PROPERTY(double height MEMBER height CONSTANT)
  Q_PROPERTY(double right MEMBER right CONSTANT)
  Q_PROPERTY(double bottom MEMBER bottom CONSTANT)
  Q_PROPERTY(QColor ring MEMBER ring CONSTANT)
  Q_PROPERTY(double pillWidth MEMBER pill_width CONSTANT)
  Q_PROPERTY(double pillHeight MEMBER pill_height CONSTANT)
  Q_PROPERTY(QColor pill MEMBER pill CONSTANT)

 public:
  double width = 0, height = 0, right = 0, bottom = 0;
  QColor ring;
  double pill_width = 0, pill_height = 0;
  QColor pill;

  bool operator==(const TypingBadgeItem&) const = default;
};

// One frame of an overlay layer's entrance or exit: its opacity and its top inset.
struct LayerFrameItem {
  Q_GADGET
  QML_VALUE_TYPE(layerFrameItem)
  Q_PROPERTY(double opacity MEMBER opacity CONSTANT)
  Q_PROPERTY(double top MEMBER top CONSTANT)

 public:
  double opacity = 1, top = 0;

  bool operator==(const LayerFrameItem&) const = default;
};

class UiRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static UiRules* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE double dotScale(double progress, int index) const;
  // The typing dots' place in their cycle on the application-wide clock.
  Q_INVOKABLE double dotsCycle() const;
  // The typing dots' look; `contrast` only makes QML re-ask.
  Q_INVOKABLE tovren::ui::DotsLookItem dotsLook(bool compact, bool contrast) const;
  // The member typing badge's look.
  Q_INVOKABLE tovren::ui::TypingBadgeItem typingBadge(bool contrast) const;
  // The slider's new value for a key event, or undefined when the key is not the slider's.
  Q_INVOKABLE QVariant sliderKeyValue(int key, int modifiers, double value, double minimum, double maximum, double step) const;
  Q_INVOKABLE double sliderStepUp(double value, double step, double maximum) const;
  Q_INVOKABLE double sliderStepDown(double value, double step, double minimum) const;
  Q_INVOKABLE bool isContextMenuKey(int key, int modifiers) const;
  Q_INVOKABLE QString deletedReason(const QString& body) const;
  // The layer entrance at linear progress 0..1 (ease-out when opening, ease-in when closing).
  Q_INVOKABLE tovren::ui::LayerFrameItem layerFrame(double progress, bool closing, double base_offset) const;
  // The name of a layer animation with its closing flag, so the animation restarts when it flips.
  Q_INVOKABLE QString layerAnimationId(const QString& name, bool closing) const;
  // The space above a dialog held slightly above the middle of `inner_height`.
  Q_INVOKABLE double raisedSpaceAbove(double inner_height, double content_height) const;
};

}  // namespace tovren::ui
