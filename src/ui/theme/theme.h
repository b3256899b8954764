// The one theme of the window: the dark palette with its high-contrast alternative, text sizes
// from the appearance settings, and the colour rules the widgets share. QML reads it as the
// singleton `Theme`.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

#include "settings/settings_file.h"

class QQmlEngine;
class QJSEngine;

namespace tovren::ui {

// The process-wide high-contrast flag, published by the appearance settings.
bool global_high_contrast();
void set_global_high_contrast(bool on);

// The appearance values published for the drawing code: density and text size in percent.
Density global_density();
int global_text_percent();

// Dark backgrounds and greys mapped to their high-contrast colour; other colours unchanged.
std::uint32_t high_contrast_background(std::uint32_t rgb);
// `rgb` as drawn now: through the table while high contrast is on.
std::uint32_t drawn_colour(std::uint32_t rgb);

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool highContrast READ high_contrast NOTIFY changed)
  Q_PROPERTY(bool reduceMotion READ reduce_motion NOTIFY changed)
  Q_PROPERTY(bool compact READ compact NOTIFY changed)
  Q_PROPERTY(qreal rem READ rem NOTIFY changed)
  Q_PROPERTY(qreal fontSize READ font_size NOTIFY changed)
  Q_PROPERTY(qreal smallFontSize READ small_font_size NOTIFY changed)
  Q_PROPERTY(QString fontFamily READ font_family CONSTANT)
  Q_PROPERTY(QColor railBackground READ rail_background NOTIFY changed)
  Q_PROPERTY(QColor sidebarBackground READ sidebar_background NOTIFY changed)
  Q_PROPERTY(QColor mainBackground READ main_background NOTIFY changed)
  Q_PROPERTY(QColor panelBackground READ panel_background NOTIFY changed)
  Q_PROPERTY(QColor cardBackground READ card_background NOTIFY changed)
  Q_PROPERTY(QColor inputBackground READ input_background NOTIFY changed)
  Q_PROPERTY(QColor controlBackground READ control_background NOTIFY changed)
  Q_PROPERTY(QColor hoverBackground READ hover_background NOTIFY changed)
  // Text buttons of the workspace: at rest, under the pointer, and pressed.
  Q_PROPERTY(QColor buttonBackground READ button_background CONSTANT)
  Q_PROPERTY(QColor buttonHover READ button_hover CONSTANT)
  Q_PROPERTY(QColor buttonPressed READ button_pressed CONSTANT)
  Q_PROPERTY(QColor selectedBackground READ selected_background NOTIFY changed)
  Q_PROPERTY(QColor border READ border NOTIFY changed)
  Q_PROPERTY(QColor strongBorder READ strong_border NOTIFY changed)
  Q_PROPERTY(QColor text READ text NOTIFY changed)
  Q_PROPERTY(QColor strongText READ strong_text NOTIFY changed)
  Q_PROPERTY(QColor mutedText READ muted_text NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentText READ accent_text NOTIFY changed)
  Q_PROPERTY(QColor danger READ danger CONSTANT)
  Q_PROPERTY(QColor online READ online CONSTANT)
  Q_PROPERTY(QColor link READ link CONSTANT)
  Q_PROPERTY(QColor mentionText READ mention_text CONSTANT)
  Q_PROPERTY(QColor mentionBackground READ mention_background CONSTANT)
  Q_PROPERTY(QColor tooltipBackground READ tooltip_background NOTIFY changed)
  Q_PROPERTY(QColor tooltipBorder READ tooltip_border NOTIFY changed)
  // The outline that shows where an input or a check box is: 3:1 against the surfaces under it.
  Q_PROPERTY(QColor controlBorder READ control_border NOTIFY changed)
  Q_PROPERTY(QColor placeholderText READ placeholder_text NOTIFY changed)
  Q_PROPERTY(QColor errorText READ error_text CONSTANT)
  // The leading action's accent fill under the pointer and pressed.
  Q_PROPERTY(QColor accentHover READ accent_hover CONSTANT)
  Q_PROPERTY(QColor accentPressed READ accent_pressed CONSTANT)
  // A choice that refuses or throws away: its fill at rest, under the pointer, pressed, and its text.
  Q_PROPERTY(QColor dangerButton READ danger_button CONSTANT)
  Q_PROPERTY(QColor dangerButtonHover READ danger_button_hover CONSTANT)
  Q_PROPERTY(QColor dangerButtonPressed READ danger_button_pressed CONSTANT)
  Q_PROPERTY(QColor dangerButtonText READ danger_button_text CONSTANT)
  // The sign-in screen's page and the circle of a saved account's initial.
  Q_PROPERTY(QColor signInBackground READ sign_in_background NOTIFY changed)
  Q_PROPERTY(QColor accountAvatarBackground READ account_avatar_background CONSTANT)

 public:
  // How a text button looks: the one leading action of its place (accent), any other action,
  // a choice that refuses or throws away, and a button drawn as an accent link.
  enum class ButtonLook { Primary, Neutral, Danger, Link };
  Q_ENUM(ButtonLook)

  static Theme* instance();
  static Theme* create(QQmlEngine*, QJSEngine*);

  // Text size in percent (80..160), density, high contrast and reduced motion, as the appearance
  // applies them; also publishes the process-wide values.
  void apply(int text_percent, Density density, bool high_contrast, bool reduce_motion);

  bool high_contrast() const { return high_contrast_; }
  bool reduce_motion() const { return reduce_motion_; }
  bool compact() const { return density_ == Density::Compact; }
  qreal rem() const { return text_percent_ * 16.0 / 100.0; }
  qreal font_size() const { return text_percent_ * 16.0 / 100.0; }
  qreal small_font_size() const { return text_percent_ * 13.0 / 100.0; }
  QString font_family() const;

  QColor rail_background() const { return pick(0x111214); }
  QColor sidebar_background() const { return pick(0x151619); }
  QColor main_background() const { return pick(0x1C1D20); }
  QColor panel_background() const { return pick(0x151619); }
  QColor card_background() const { return pick(0x202225); }
  QColor input_background() const { return pick(0x2B2D31); }
  QColor control_background() const { return QColor(0x202126); }
  QColor hover_background() const { return high_contrast_ ? QColor(0x35373C) : QColor(0x26282D); }
  QColor button_background() const { return QColor(0x303137); }
  QColor button_hover() const { return QColor(0x35373C); }
  QColor button_pressed() const { return QColor(0x4A4D55); }
  QColor selected_background() const { return pick(0x2B2D31); }
  QColor border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x25262A); }
  QColor strong_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x292B30); }
  QColor text() const { return pick(0xDBDEE1); }
  QColor strong_text() const { return QColor(0xFFFFFF); }
  QColor muted_text() const { return pick(0x949BA4); }
  QColor accent() const { return QColor(0x57C7A1); }
  QColor accent_text() const { return pick(0x111214); }
  QColor danger() const { return QColor(0xED4245); }
  QColor online() const { return QColor(0x23A559); }
  QColor link() const { return QColor(0x00A8FC); }
  QColor mention_text() const { return QColor(0x6BD8B2); }
  QColor mention_background() const { return QColor(0x244A3D); }
  QColor tooltip_background() const { return pick(0x0F1012); }
  QColor tooltip_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x292B30); }
  QColor control_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x6D6F78); }
  QColor placeholder_text() const { return muted_text(); }
  QColor error_text() const { return QColor(0xFF8B8E); }
  QColor accent_hover() const { return QColor(0x6DD7B2); }
  QColor accent_pressed() const { return QColor(0x4EB390); }
  QColor danger_button() const { return QColor(0xC03537); }
  QColor danger_button_hover() const { return QColor(0xA12D2F); }
  QColor danger_button_pressed() const { return QColor(0x8E2729); }
  QColor danger_button_text() const { return QColor(0xFFFFFF); }
  QColor sign_in_background() const { return high_contrast_ ? QColor(Qt::black) : QColor(0x174B3E); }
  QColor account_avatar_background() const { return QColor(0x203B34); }

  // A colour given as "#rrggbb" as drawn under the current contrast.
  Q_INVOKABLE QColor drawn(const QColor& colour) const;

 signals:
  void changed();

 private:
  // Only instance() makes the theme: QML builds a singleton with a reachable default constructor
  // itself, once per engine, and that copy would never see the appearance the root view applies.
  Theme() = default;

  QColor pick(std::uint32_t rgb) const { return QColor(static_cast<QRgb>(drawn_colour(rgb))); }

  int text_percent_ = 100;
  bool high_contrast_ = false;
  bool reduce_motion_ = false;
  Density density_ = Density::Comfortable;
};

}  // namespace tovren::ui
