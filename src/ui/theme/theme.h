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
  // The window's other tones. With a second tone, high contrast draws that one instead.
  Q_PROPERTY(QColor separator READ separator NOTIFY changed)  // a divider line between blocks
  Q_PROPERTY(QColor sunkenBackground READ sunken_background NOTIFY changed)  // a field or page set below its surroundings
  Q_PROPERTY(QColor darkBorder READ dark_border NOTIFY changed)  // the edge of a popup over the rail-dark surfaces
  Q_PROPERTY(QColor secondaryText READ secondary_text NOTIFY changed)  // text between the body and the muted tone
  Q_PROPERTY(QColor choiceBorder READ choice_border NOTIFY changed)  // the ring of an unselected choice
  Q_PROPERTY(QColor inputDivider READ input_divider NOTIFY changed)  // the line under the composer's reply strip
  Q_PROPERTY(QColor quoteBar READ quote_bar NOTIFY changed)  // the bar beside a quoted message
  Q_PROPERTY(QColor chipBorder READ chip_border NOTIFY changed)  // the edge of a reaction chip
  Q_PROPERTY(QColor floatingBorder READ floating_border NOTIFY changed)  // the edge of a button floating over the list
  Q_PROPERTY(QColor avatarRing READ avatar_ring NOTIFY changed)  // the ring of the user's avatar
  Q_PROPERTY(QColor tabHover READ tab_hover NOTIFY changed)  // a settings tab under the pointer
  Q_PROPERTY(QColor noticeBackground READ notice_background NOTIFY changed)  // an error notice
  Q_PROPERTY(QColor bannerBackground READ banner_background NOTIFY changed)  // the timeline's banner strip
  Q_PROPERTY(QColor highlightBackground READ highlight_background CONSTANT)  // a highlighted row or a control under the pointer
  Q_PROPERTY(QColor failureText READ failure_text CONSTANT)  // a failed load or send
  Q_PROPERTY(QColor dangerText READ danger_text CONSTANT)  // a refusal or a destructive choice
  Q_PROPERTY(QColor dangerBackground READ danger_background CONSTANT)  // the fill behind a refusal
  Q_PROPERTY(QColor dangerBright READ danger_bright CONSTANT)  // a mark that warns
  Q_PROPERTY(QColor dangerFill READ danger_fill CONSTANT)  // a destructive button at rest
  Q_PROPERTY(QColor secondaryButton READ secondary_button CONSTANT)  // a secondary button at rest
  Q_PROPERTY(QColor secondaryButtonHover READ secondary_button_hover CONSTANT)  // a secondary button under the pointer
  Q_PROPERTY(QColor secondaryButtonPressed READ secondary_button_pressed CONSTANT)  // a secondary button pressed
  Q_PROPERTY(QColor tileHover READ tile_hover CONSTANT)  // a tile under the pointer
  Q_PROPERTY(QColor meterHigh READ meter_high CONSTANT)  // a level meter's bars near the top
  Q_PROPERTY(QColor meterOff READ meter_off CONSTANT)    // a level meter's unlit bars
  Q_PROPERTY(QColor levelTrack READ level_track CONSTANT)  // the track of the voice-activity level bar
  Q_PROPERTY(QColor fixedMutedText READ fixed_muted_text CONSTANT)  // muted text that keeps its tone in high contrast
  Q_PROPERTY(QColor fixedText READ fixed_text CONSTANT)  // body text that keeps its tone in high contrast
  Q_PROPERTY(QColor fixedDivider READ fixed_divider CONSTANT)  // a divider that keeps its tone in high contrast
  Q_PROPERTY(QColor fixedRaised READ fixed_raised CONSTANT)  // a raised fill that keeps its tone in high contrast
  Q_PROPERTY(QColor onAccent READ on_accent CONSTANT)  // text and marks on an accent fill
  Q_PROPERTY(QColor accentTint READ accent_tint CONSTANT)  // a fill tinted with the accent
  Q_PROPERTY(QColor accentTintHover READ accent_tint_hover CONSTANT)  // an accent-tinted fill under the pointer
  Q_PROPERTY(QColor accentBright READ accent_bright CONSTANT)  // the accent under the pointer, and a reaction of the user's
  Q_PROPERTY(QColor accentHoverSoft READ accent_hover_soft CONSTANT)  // a settings action under the pointer
  Q_PROPERTY(QColor accentPressedSoft READ accent_pressed_soft CONSTANT)  // a settings action pressed
  Q_PROPERTY(QColor accentHoverLight READ accent_hover_light CONSTANT)  // an accent button of the room settings under the pointer
  Q_PROPERTY(QColor black READ black CONSTANT)  // a black backdrop
  Q_PROPERTY(QColor menuBackground READ menu_background CONSTANT)  // a menu
  Q_PROPERTY(QColor rowHover READ row_hover CONSTANT)  // a list row under the pointer
  Q_PROPERTY(QColor activeRowBackground READ active_row_background CONSTANT)  // the active row of a list
  Q_PROPERTY(QColor highlightedRow READ highlighted_row CONSTANT)  // a message highlighted by a jump
  Q_PROPERTY(QColor pinButton READ pin_button CONSTANT)  // a pinned message's button at rest
  Q_PROPERTY(QColor pinButtonHover READ pin_button_hover CONSTANT)  // a pinned message's button under the pointer
  Q_PROPERTY(QColor pinButtonPressed READ pin_button_pressed CONSTANT)  // a pinned message's button pressed
  Q_PROPERTY(QColor tileFallback READ tile_fallback CONSTANT)  // a tile without its own colour
  Q_PROPERTY(QColor chipBackground READ chip_background CONSTANT)  // a chip
  Q_PROPERTY(QColor selectedChip READ selected_chip CONSTANT)  // a selected chip
  Q_PROPERTY(QColor contrastBorder READ contrast_border CONSTANT)  // the border of high contrast
  Q_PROPERTY(QColor infoBackground READ info_background CONSTANT)  // an informational badge
  Q_PROPERTY(QColor infoText READ info_text CONSTANT)  // an informational badge's text
  Q_PROPERTY(QColor deepBackground READ deep_background CONSTANT)  // the deepest backdrop
  Q_PROPERTY(QColor stageBackground READ stage_background CONSTANT)  // the call stage
  Q_PROPERTY(QColor stageTile READ stage_tile CONSTANT)  // a tile of the call stage
  Q_PROPERTY(QColor callAreaBackground READ call_area_background CONSTANT)  // the stage and the call bar together
  // The call bar's chat toggle while the call chat is shown (hidden: the button background).
  Q_PROPERTY(QColor callChatShown READ call_chat_shown NOTIFY changed)
  // The call stage's parts: its status line and the dot of a call the user is not in, the mark of
  // someone live (the joined dot, a speaking ring or border), the edge of a quiet tile or ring, a
  // tile's fill, the name badge and its text, a muted microphone, an avatar's ground while it loads.
  Q_PROPERTY(QColor stageStatusText READ stage_status_text NOTIFY changed)
  Q_PROPERTY(QColor stageLive READ stage_live CONSTANT)
  Q_PROPERTY(QColor stageTileEdge READ stage_tile_edge NOTIFY changed)
  Q_PROPERTY(QColor stageTileFill READ stage_tile_fill NOTIFY changed)
  Q_PROPERTY(QColor stageBadge READ stage_badge NOTIFY changed)
  Q_PROPERTY(QColor stageBadgeText READ stage_badge_text NOTIFY changed)
  Q_PROPERTY(QColor stageMutedMark READ stage_muted_mark CONSTANT)
  Q_PROPERTY(QColor stageAvatarGround READ stage_avatar_ground CONSTANT)
  Q_PROPERTY(QColor viewerBackground READ viewer_background NOTIFY changed)  // the pop-out call viewer
  Q_PROPERTY(QColor viewerProblem READ viewer_problem CONSTANT)  // the viewer's media problem line
  Q_PROPERTY(QColor splashBackground READ splash_background CONSTANT)  // the start-up screen
  Q_PROPERTY(QColor splashPanel READ splash_panel CONSTANT)  // the start-up screen's panel
  Q_PROPERTY(QColor scrim READ scrim CONSTANT)  // the shade behind a dialog
  Q_PROPERTY(QColor viewerScrim READ viewer_scrim CONSTANT)  // the shade behind a media viewer
  Q_PROPERTY(QColor mediaControl READ media_control CONSTANT)  // a control over a picture or video
  Q_PROPERTY(QColor mediaControlHover READ media_control_hover CONSTANT)  // a control over a picture or video under the pointer
  Q_PROPERTY(QColor playerBar READ player_bar CONSTANT)  // the video player's bars
  Q_PROPERTY(QColor panelShadow READ panel_shadow CONSTANT)  // a side panel's shadow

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
  QColor separator() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x303238); }
  QColor sunken_background() const { return high_contrast_ ? QColor(Qt::black) : QColor(0x1E1F22); }
  QColor dark_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x111214); }
  QColor secondary_text() const { return high_contrast_ ? QColor(0xD5D5D5) : QColor(0xB5BAC1); }
  QColor choice_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x949BA4); }
  QColor input_divider() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x3A3C43); }
  QColor quote_bar() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x42454A); }
  QColor chip_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x313135); }
  QColor floating_border() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x3F4147); }
  QColor avatar_ring() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x151619); }
  QColor tab_hover() const { return high_contrast_ ? QColor(0x101010) : QColor(0x1E1F22); }
  QColor notice_background() const { return high_contrast_ ? QColor(Qt::black) : QColor(0x2B2D31); }
  QColor banner_background() const { return high_contrast_ ? QColor(Qt::black) : QColor(0x243940); }
  QColor highlight_background() const { return QColor(0x35373C); }
  QColor failure_text() const { return QColor(0xF28B82); }
  QColor danger_text() const { return QColor(0xF2A3A7); }
  QColor danger_background() const { return QColor(0x3A2022); }
  QColor danger_bright() const { return QColor(0xF23F43); }
  QColor meter_high() const { return QColor(0xF0B232); }
  QColor meter_off() const { return QColor(0x383A40); }
  QColor level_track() const { return QColor(0x45474E); }
  QColor danger_fill() const { return QColor(0xDA373C); }
  QColor secondary_button() const { return QColor(0x3A3D42); }
  QColor secondary_button_hover() const { return QColor(0x4E5058); }
  QColor secondary_button_pressed() const { return QColor(0x2E3035); }
  QColor tile_hover() const { return QColor(0x282A30); }
  QColor fixed_muted_text() const { return QColor(0x949BA4); }
  QColor fixed_text() const { return QColor(0xDBDEE1); }
  QColor fixed_divider() const { return QColor(0x25262A); }
  QColor fixed_raised() const { return QColor(0x2B2D31); }
  QColor on_accent() const { return QColor(0x111214); }
  QColor accent_tint() const { return QColor(0x203B34); }
  QColor accent_tint_hover() const { return QColor(0x315F52); }
  QColor accent_bright() const { return QColor(0x6BD8B2); }
  QColor accent_hover_soft() const { return QColor(0x69D1AE); }
  QColor accent_pressed_soft() const { return QColor(0x47A886); }
  QColor accent_hover_light() const { return QColor(0x6FD3B1); }
  QColor black() const { return QColor(Qt::black); }
  QColor menu_background() const { return QColor(0x18191C); }
  QColor row_hover() const { return QColor(0x202226); }
  QColor active_row_background() const { return QColor(0x404249); }
  QColor highlighted_row() const { return QColor(0x263B63); }
  QColor pin_button() const { return QColor(0x555862); }
  QColor pin_button_hover() const { return QColor(0x646873); }
  QColor pin_button_pressed() const { return QColor(0x484B53); }
  QColor tile_fallback() const { return QColor(0x57F287); }
  QColor chip_background() const { return QColor(0x36363B); }
  QColor selected_chip() const { return QColor(0x3F4147); }
  QColor contrast_border() const { return QColor(0x9A9A9A); }
  QColor info_background() const { return QColor(0x263C57); }
  QColor info_text() const { return QColor(0x8AB4F8); }
  QColor deep_background() const { return QColor(0x08090B); }
  QColor stage_background() const { return QColor(0x0F1012); }
  QColor stage_tile() const { return QColor(0x202225); }
  QColor call_area_background() const { return QColor(0x131417); }
  QColor call_chat_shown() const { return high_contrast_ ? QColor(0x202020) : QColor(0x2B2D31); }
  QColor stage_status_text() const { return pick(0x949BA4); }
  QColor stage_live() const { return QColor(0x57C7A1); }
  // Dark marks turn to the high-contrast grey, as high_contrast_foreground does.
  QColor stage_tile_edge() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x1E1F22); }
  QColor stage_tile_fill() const { return pick(0x1E1F22); }
  QColor stage_badge() const { return pick(0x111214); }
  QColor stage_badge_text() const { return pick(0xDBDEE1); }
  QColor stage_muted_mark() const { return QColor(0xFF8B8E); }
  QColor stage_avatar_ground() const { return QColor(0x2B2D31); }
  QColor viewer_background() const { return high_contrast_ ? QColor(Qt::black) : QColor(0x1C1D20); }
  QColor viewer_problem() const { return QColor(0xFF8B8E); }
  QColor splash_background() const { return QColor(0x1C1D20); }
  QColor splash_panel() const { return QColor(0x151619); }
  QColor scrim() const { return QColor::fromRgba(0x99000000); }
  QColor viewer_scrim() const { return QColor::fromRgba(0xD9000000); }
  QColor media_control() const { return QColor::fromRgba(0xBB000000); }
  QColor media_control_hover() const { return QColor::fromRgba(0xEE000000); }
  QColor player_bar() const { return QColor::fromRgba(0xCC000000); }
  QColor panel_shadow() const { return QColor::fromRgba(0x1A000000); }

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
