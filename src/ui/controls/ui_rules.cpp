/*
 * Carries QML's questions to the typing, accessibility and controls functions and their answers
 * back. Each call converts its arguments where the types differ, asks one function and repacks the
 * result as a type QML can read. Nothing is kept between calls here, so an answer rests on the
 * arguments and, for the dots' cycle, the clock.
 */
#include "ui/controls/ui_rules.h"

#include <QColor>
#include <QQmlEngine>

#include "ui/accessibility/accessibility.h"
#include "ui/controls/controls.h"
#include "ui/typing/dots_clock.h"
#include "ui/typing/typing.h"

namespace tovren::ui {

namespace {
// Names the keys the accessibility rules are asked about. Any other key, such as Page Up, gets an
// empty name, so a rule for a new key needs a case here first.
std::string key_name(int key) {
  switch (key) {
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_Menu: return "menu";
    case Qt::Key_F10: return "f10";
    default: return {};
  }
}

accessibility::KeyModifiers modifiers_of(int modifiers) {
  return {(modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::AltModifier) != 0, (modifiers & Qt::ShiftModifier) != 0,
          (modifiers & Qt::MetaModifier) != 0, false};
}
}  // namespace

// The QML engine owns the object a singleton's create() returns, so it needs no parent.
UiRules* UiRules::create(QQmlEngine*, QJSEngine*) { return new UiRules(); }

namespace {
// QColor built from a QRgb ignores the top alpha byte and is opaque: 0x00FF0000 gives solid red.
QColor rgb(std::uint32_t value) { return QColor(static_cast<QRgb>(value)); }
}  // namespace

DotsLookItem UiRules::dotsLook(bool compact, bool) const {
  const typing::DotsLook look = typing::dots_look(compact);
  return {.width = look.width, .height = look.height, .diameter = look.diameter, .gap = look.gap, .colour = rgb(look.colour)};
}

TypingBadgeItem UiRules::typingBadge(bool) const {
  // The look is asked for afresh on each call, so a binding that runs again picks up changed
  // colours. Designated initialisers must follow the order in which TypingBadgeItem declares its
  // members.
  const typing::TypingBadgeLook look = typing::typing_badge_look();
  return {.width = look.width,
          .height = look.height,
          .right = look.right,
          .bottom = look.bottom,
          .ring = rgb(look.ring),
          .pill_width = look.pill_width,
          .pill_height = look.pill_height,
          .pill = rgb(look.pill)};
}

double UiRules::dotScale(double progress, int index) const { return typing::dot_scale(progress, index); }

// A steady clock never steps back when the system time is set.
double UiRules::dotsCycle() const { return typing::dots_cycle_position(std::chrono::steady_clock::now()); }

QVariant UiRules::sliderKeyValue(int key, int modifiers, double value, double minimum, double maximum, double step) const {
  // The rule works in float, so a result can differ slightly from QML's double: 0.1 comes back as
  // about 0.100000001. Compare with a tolerance.
  auto result = accessibility::slider_key_value(key_name(key), modifiers_of(modifiers), static_cast<float>(value),
                                                static_cast<float>(minimum), static_cast<float>(maximum),
                                                static_cast<float>(step));
  // Tests whether there is an answer, not its value: a slider moved to 0 still returns 0.
  if (!result) return {};
  return static_cast<double>(*result);
}

double UiRules::sliderStepUp(double value, double step, double maximum) const {
  return accessibility::slider_step_up(static_cast<float>(value), static_cast<float>(step), static_cast<float>(maximum));
}

double UiRules::sliderStepDown(double value, double step, double minimum) const {
  return accessibility::slider_step_down(static_cast<float>(value), static_cast<float>(step), static_cast<float>(minimum));
}

bool UiRules::isContextMenuKey(int key, int modifiers) const {
  // F10 has the same name with or without Shift, so the modifiers must go along to tell them
  // apart.
  return accessibility::is_context_menu_keystroke(key_name(key), modifiers_of(modifiers));
}

QString UiRules::deletedReason(const QString& body) const {
  // No reason and an empty reason both reach QML as an empty string.
  return QString::fromStdString(controls::deleted_message_reason(body.toStdString()).value_or(std::string()));
}

LayerFrameItem UiRules::layerFrame(double progress, bool closing, double base_offset) const {
  const controls::LayerFrame frame = controls::layer_entrance_frame(progress, closing, base_offset);
  return {.opacity = frame.opacity, .top = frame.top};
}

QString UiRules::layerAnimationId(const QString& name, bool closing) const {
  return QString::fromStdString(controls::layer_animation_id(name.toStdString(), closing));
}

double UiRules::raisedSpaceAbove(double inner_height, double content_height) const {
  return controls::raised_column_space_above(inner_height, content_height);
}

}  // namespace tovren::ui
