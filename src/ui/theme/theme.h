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

// The text size published for the drawing code, in percent.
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
  Q_PROPERTY(QColor quietRing READ quiet_ring NOTIFY changed)  // a voice participant's ring while they are silent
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
  // The timeline's notice about its history: amber text on brown.
  Q_PROPERTY(QColor historyNoticeText READ history_notice_text CONSTANT)
  Q_PROPERTY(QColor historyNoticeBackground READ history_notice_background CONSTANT)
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

  // Metrics, in logical pixels: the same in both palettes and at every text size.
  // The spacing scale: gaps, margins, paddings and offsets.
  Q_PROPERTY(int spacingHairline READ spacing_hairline CONSTANT)
  Q_PROPERTY(int pinBadgeSize READ pin_badge_size CONSTANT)  // the pin count's pill: its height and least width
  Q_PROPERTY(int pinPreviewImageHeight READ pin_preview_image_height CONSTANT)  // a pinned card's link picture, at most
  Q_PROPERTY(int spacingXxs READ spacing_xxs CONSTANT)
  Q_PROPERTY(int spacingTiny READ spacing_tiny CONSTANT)
  Q_PROPERTY(int spacingXs READ spacing_xs CONSTANT)
  Q_PROPERTY(int spacingXsPlus READ spacing_xs_plus CONSTANT)
  Q_PROPERTY(int spacingS READ spacing_s CONSTANT)
  Q_PROPERTY(int spacingSPlus READ spacing_s_plus CONSTANT)
  Q_PROPERTY(int spacingM READ spacing_m CONSTANT)
  Q_PROPERTY(int spacingMPlus READ spacing_m_plus CONSTANT)
  Q_PROPERTY(int spacingL READ spacing_l CONSTANT)
  Q_PROPERTY(int spacingLPlus READ spacing_l_plus CONSTANT)
  Q_PROPERTY(int spacingXl READ spacing_xl CONSTANT)
  Q_PROPERTY(int spacingXlPlus READ spacing_xl_plus CONSTANT)
  Q_PROPERTY(int spacingXlWide READ spacing_xl_wide CONSTANT)
  Q_PROPERTY(int spacingXxl READ spacing_xxl CONSTANT)
  Q_PROPERTY(int spacingXxlPlus READ spacing_xxl_plus CONSTANT)
  Q_PROPERTY(int spacingXxxl READ spacing_xxxl CONSTANT)
  // Corner radii.
  Q_PROPERTY(int radiusHairline READ radius_hairline CONSTANT)
  Q_PROPERTY(int radiusXs READ radius_xs CONSTANT)
  Q_PROPERTY(int radiusXsPlus READ radius_xs_plus CONSTANT)
  Q_PROPERTY(int radiusS READ radius_s CONSTANT)
  Q_PROPERTY(int radiusSPlus READ radius_s_plus CONSTANT)
  Q_PROPERTY(int radiusM READ radius_m CONSTANT)
  Q_PROPERTY(int radiusMPlus READ radius_m_plus CONSTANT)
  Q_PROPERTY(int radiusL READ radius_l CONSTANT)
  Q_PROPERTY(int radiusLPlus READ radius_l_plus CONSTANT)
  Q_PROPERTY(int radiusXl READ radius_xl CONSTANT)
  Q_PROPERTY(int radiusXlPlus READ radius_xl_plus CONSTANT)
  Q_PROPERTY(int radiusXxl READ radius_xxl CONSTANT)
  Q_PROPERTY(int radiusXxlPlus READ radius_xxl_plus CONSTANT)
  Q_PROPERTY(int radiusXxxl READ radius_xxxl CONSTANT)
  // Border widths, and the one-pixel line of a divider.
  Q_PROPERTY(int borderWidth READ border_width CONSTANT)
  Q_PROPERTY(int borderWidthThick READ border_width_thick CONSTANT)
  Q_PROPERTY(int borderWidthHeavy READ border_width_heavy CONSTANT)
  Q_PROPERTY(int focusRingWidth READ focus_ring_width CONSTANT)
  Q_PROPERTY(int hairline READ hairline CONSTANT)
  // Fixed text sizes, for text that keeps its size whatever the text-size setting.
  Q_PROPERTY(int fontSizeXxs READ font_size_xxs CONSTANT)
  Q_PROPERTY(int fontSizeXs READ font_size_xs CONSTANT)
  Q_PROPERTY(int fontSizeS READ font_size_s CONSTANT)
  Q_PROPERTY(int fontSizeSPlus READ font_size_s_plus CONSTANT)
  Q_PROPERTY(int fontSizeM READ font_size_m CONSTANT)
  Q_PROPERTY(int fontSizeMPlus READ font_size_m_plus CONSTANT)
  Q_PROPERTY(int fontSizeL READ font_size_l CONSTANT)
  Q_PROPERTY(int fontSizeXl READ font_size_xl CONSTANT)
  Q_PROPERTY(int fontSizeXxl READ font_size_xxl CONSTANT)
  Q_PROPERTY(int fontSizeXxxl READ font_size_xxxl CONSTANT)
  Q_PROPERTY(int fontSizeDisplayS READ font_size_display_s CONSTANT)
  Q_PROPERTY(int fontSizeDisplayM READ font_size_display_m CONSTANT)
  Q_PROPERTY(int fontSizeDisplayL READ font_size_display_l CONSTANT)
  // Icon sizes and the boxes sized to them.
  Q_PROPERTY(int iconSizeXxs READ icon_size_xxs CONSTANT)
  Q_PROPERTY(int iconSizeXxsPlus READ icon_size_xxs_plus CONSTANT)
  Q_PROPERTY(int iconSizeXs READ icon_size_xs CONSTANT)
  Q_PROPERTY(int iconSizeS READ icon_size_s CONSTANT)
  Q_PROPERTY(int iconSizeSPlus READ icon_size_s_plus CONSTANT)
  Q_PROPERTY(int iconSizeM READ icon_size_m CONSTANT)
  Q_PROPERTY(int iconSizeControl READ icon_size_control CONSTANT)
  Q_PROPERTY(int iconSize READ icon_size CONSTANT)
  Q_PROPERTY(int iconSizeHeader READ icon_size_header CONSTANT)
  Q_PROPERTY(int iconSizeL READ icon_size_l CONSTANT)
  Q_PROPERTY(int iconSizeLPlus READ icon_size_l_plus CONSTANT)
  Q_PROPERTY(int iconSizeXl READ icon_size_xl CONSTANT)
  Q_PROPERTY(int iconSizeXlPlus READ icon_size_xl_plus CONSTANT)
  Q_PROPERTY(int iconSizeXxl READ icon_size_xxl CONSTANT)
  Q_PROPERTY(int iconSizeXxxl READ icon_size_xxxl CONSTANT)
  Q_PROPERTY(int iconSizeHuge READ icon_size_huge CONSTANT)
  Q_PROPERTY(int iconSizeDisplay READ icon_size_display CONSTANT)
  // Avatar sizes.
  Q_PROPERTY(int avatarSizeXs READ avatar_size_xs CONSTANT)
  Q_PROPERTY(int avatarSizeS READ avatar_size_s CONSTANT)
  Q_PROPERTY(int avatarSize READ avatar_size CONSTANT)
  Q_PROPERTY(int avatarSizeM READ avatar_size_m CONSTANT)
  Q_PROPERTY(int avatarSizeL READ avatar_size_l CONSTANT)
  Q_PROPERTY(int avatarSizeLPlus READ avatar_size_l_plus CONSTANT)
  Q_PROPERTY(int avatarSizeXl READ avatar_size_xl CONSTANT)
  Q_PROPERTY(int avatarSizeXxl READ avatar_size_xxl CONSTANT)
  Q_PROPERTY(int avatarSizeProfile READ avatar_size_profile CONSTANT)
  Q_PROPERTY(int avatarSizeCall READ avatar_size_call CONSTANT)
  // Heights of controls and rows, and the square boxes of buttons.
  Q_PROPERTY(int controlHeightXs READ control_height_xs CONSTANT)
  Q_PROPERTY(int controlHeightS READ control_height_s CONSTANT)
  Q_PROPERTY(int controlHeightSm READ control_height_sm CONSTANT)
  Q_PROPERTY(int controlHeight READ control_height CONSTANT)
  Q_PROPERTY(int controlHeightMs READ control_height_ms CONSTANT)
  Q_PROPERTY(int controlHeightM READ control_height_m CONSTANT)
  Q_PROPERTY(int controlHeightMl READ control_height_ml CONSTANT)
  Q_PROPERTY(int controlHeightL READ control_height_l CONSTANT)
  Q_PROPERTY(int controlHeightLPlus READ control_height_l_plus CONSTANT)
  Q_PROPERTY(int controlHeightXl READ control_height_xl CONSTANT)
  Q_PROPERTY(int controlHeightXlPlus READ control_height_xl_plus CONSTANT)
  Q_PROPERTY(int controlHeightXxl READ control_height_xxl CONSTANT)
  Q_PROPERTY(int headerHeight READ header_height CONSTANT)
  Q_PROPERTY(int controlHeightXxxl READ control_height_xxxl CONSTANT)
  Q_PROPERTY(int controlHeightHuge READ control_height_huge CONSTANT)
  // Animation times in milliseconds: a state change (none while motion is reduced) and one turn
  // of a busy spinner.
  Q_PROPERTY(int transitionDuration READ transition_duration CONSTANT)
  Q_PROPERTY(int spinnerTurnDuration READ spinner_turn_duration CONSTANT)
  // The sizes of the window's parts.
  Q_PROPERTY(int switchTrackWidth READ switch_track_width CONSTANT)  // a switch's track
  Q_PROPERTY(int switchTrackHeight READ switch_track_height CONSTANT)
  Q_PROPERTY(int switchKnobSize READ switch_knob_size CONSTANT)  // a switch's knob
  Q_PROPERTY(int railMarkerWidth READ rail_marker_width CONSTANT)  // the mark beside a rail item
  Q_PROPERTY(int railWidth READ rail_width CONSTANT)  // the server rail
  Q_PROPERTY(int sidebarWidth READ sidebar_width CONSTANT)  // the channel sidebar
  Q_PROPERTY(int memberListWidth READ member_list_width CONSTANT)  // the member list
  Q_PROPERTY(int settingsSidebarWidth READ settings_sidebar_width CONSTANT)  // the settings window's sidebar of tabs
  Q_PROPERTY(int roomSettingsSidebarWidth READ room_settings_sidebar_width CONSTANT)  // the room settings' sidebar of tabs
  Q_PROPERTY(int discoverSidebarWidth READ discover_sidebar_width CONSTANT)  // the discover page's sidebar
  Q_PROPERTY(int pinnedMessagesWidth READ pinned_messages_width CONSTANT)  // the pinned messages popup
  Q_PROPERTY(int profilePopupWidth READ profile_popup_width CONSTANT)  // the profile popup
  Q_PROPERTY(int profileBannerHeight READ profile_banner_height CONSTANT)  // the profile popup's banner
  Q_PROPERTY(int profileAvatarRing READ profile_avatar_ring CONSTANT)  // the ring round the profile popup's avatar
  Q_PROPERTY(int profileAvatarTop READ profile_avatar_top CONSTANT)  // the profile popup's avatar below the top of the card
  Q_PROPERTY(int emojiPickerHeight READ emoji_picker_height CONSTANT)  // the emoji picker
  Q_PROPERTY(int emojiPickerFooterHeight READ emoji_picker_footer_height CONSTANT)  // the emoji picker's footer
  Q_PROPERTY(int attachmentCardWidth READ attachment_card_width CONSTANT)  // an attachment card of the composer's tray
  Q_PROPERTY(int attachmentPreviewHeight READ attachment_preview_height CONSTANT)  // the preview of an attachment card
  Q_PROPERTY(int attachmentThumbnailWidth READ attachment_thumbnail_width CONSTANT)  // the decoded size of an attachment's thumbnail
  Q_PROPERTY(int attachmentThumbnailHeight READ attachment_thumbnail_height CONSTANT)
  Q_PROPERTY(int sliderWidth READ slider_width CONSTANT)  // a slider at rest
  Q_PROPERTY(int menuWidth READ menu_width CONSTANT)  // a message menu
  Q_PROPERTY(int sidebarMenuWidth READ sidebar_menu_width CONSTANT)  // the sidebar's menus
  Q_PROPERTY(int audioMenuWidth READ audio_menu_width CONSTANT)  // the user widget's audio menu
  Q_PROPERTY(int audioMenuLeft READ audio_menu_left CONSTANT)  // the audio menu's left edge in the window
  Q_PROPERTY(int notificationsPopupHeight READ notifications_popup_height CONSTANT)  // the channel notifications popup
  Q_PROPERTY(int notificationsPopupTop READ notifications_popup_top CONSTANT)  // the channel notifications popup below the window's top
  Q_PROPERTY(int notificationsPopupWidth READ notifications_popup_width CONSTANT)
  Q_PROPERTY(int searchChipHeight READ search_chip_height CONSTANT)  // a filter chip of the search panel
  Q_PROPERTY(int searchEmptyTop READ search_empty_top CONSTANT)  // the search panel's empty state below the field
  Q_PROPERTY(int messageTextLeft READ message_text_left CONSTANT)  // a message's text column from the row's left edge
  Q_PROPERTY(int pinnedTextLeft READ pinned_text_left CONSTANT)  // a pinned message's text from the card's left edge
  Q_PROPERTY(int railTooltipTop READ rail_tooltip_top CONSTANT)  // the direct messages tooltip's top
  Q_PROPERTY(int headerSearchWidth READ header_search_width CONSTANT)  // the room header's search field
  Q_PROPERTY(int headerSearchMinWidth READ header_search_min_width CONSTANT)  // the same, narrowed
  Q_PROPERTY(int introAvatarSize READ intro_avatar_size CONSTANT)  // the room intro's picture
  Q_PROPERTY(int reactionTooltipWidth READ reaction_tooltip_width CONSTANT)  // the reaction tooltip
  Q_PROPERTY(int actionsMenuTop READ actions_menu_top CONSTANT)  // the message actions' menu below the bar
  Q_PROPERTY(int meterBarWidth READ meter_bar_width CONSTANT)  // a bar of the level meter
  Q_PROPERTY(int meterBarHeight READ meter_bar_height CONSTANT)
  Q_PROPERTY(int parameterValueWidth READ parameter_value_width CONSTANT)  // a voice parameter's value
  Q_PROPERTY(int voiceSectionWidth READ voice_section_width CONSTANT)  // the voice processing section
  Q_PROPERTY(int levelBarWidth READ level_bar_width CONSTANT)  // the voice-activity level bar
  Q_PROPERTY(int cameraPreviewHeight READ camera_preview_height CONSTANT)  // the camera preview
  Q_PROPERTY(int shortcutLabelWidth READ shortcut_label_width CONSTANT)  // a keyboard shortcut's label
  Q_PROPERTY(int audioControlWidth READ audio_control_width CONSTANT)  // the user widget's audio control with its chevron
  Q_PROPERTY(int sharePreviewSize READ share_preview_size CONSTANT)  // the screen-share picker's preview
  Q_PROPERTY(int quickSwitchListHeight READ quick_switch_list_height CONSTANT)  // the quick switcher's result list at most
  Q_PROPERTY(int incomingCallRing READ incoming_call_ring CONSTANT)  // the ring round an incoming call's avatar
  Q_PROPERTY(int sasEmojiWidth READ sas_emoji_width CONSTANT)  // an emoji of the verification's comparison
  Q_PROPERTY(int sasEmojiLineHeight READ sas_emoji_line_height CONSTANT)
  Q_PROPERTY(int dialogContentWidth READ dialog_content_width CONSTANT)  // a dialog page's content column
  Q_PROPERTY(int powerLevelFieldWidth READ power_level_field_width CONSTANT)  // a power level field
  Q_PROPERTY(int fieldWidth READ field_width CONSTANT)  // a text field at rest
  Q_PROPERTY(int fieldWidthS READ field_width_s CONSTANT)  // a short text field
  Q_PROPERTY(int roomMembersListHeight READ room_members_list_height CONSTANT)  // the room settings' member list
  Q_PROPERTY(int confirmationWidth READ confirmation_width CONSTANT)  // a confirmation card over a dialog
  Q_PROPERTY(int keyBindingWidth READ key_binding_width CONSTANT)  // a push-to-talk key binding box at least
  Q_PROPERTY(int releaseDelayWidth READ release_delay_width CONSTANT)  // the push-to-talk release delay slider row
  Q_PROPERTY(int restoringCardWidth READ restoring_card_width CONSTANT)  // the restoring screen's card
  Q_PROPERTY(int errorNoticeWidth READ error_notice_width CONSTANT)  // an error notice
  Q_PROPERTY(int voiceParticipantsLeft READ voice_participants_left CONSTANT)  // a voice channel's participants from the row's left edge
  // The presence dot at an avatar's corner (its ring, the dot in it, how far it stands out), the
  // warning mark over a channel icon's corner, and a voice participant's speaking ring.
  Q_PROPERTY(int presenceRingSize READ presence_ring_size CONSTANT)
  Q_PROPERTY(int presenceDotSize READ presence_dot_size CONSTANT)
  Q_PROPERTY(int presenceDotOutset READ presence_dot_outset CONSTANT)
  Q_PROPERTY(int warningMarkSize READ warning_mark_size CONSTANT)
  Q_PROPERTY(int warningMarkOutset READ warning_mark_outset CONSTANT)
  Q_PROPERTY(int speakingRingSize READ speaking_ring_size CONSTANT)
  Q_PROPERTY(int speakingRingWidth READ speaking_ring_width CONSTANT)
  Q_PROPERTY(int voiceParticipantHeight READ voice_participant_height CONSTANT)  // a participant line under a voice channel
  Q_PROPERTY(int testButtonWidth READ test_button_width CONSTANT)  // the microphone test button
  Q_PROPERTY(int channelNameLeft READ channel_name_left CONSTANT)  // a channel row's name from the row's left edge
  Q_PROPERTY(int pinnedMessagesMaxHeight READ pinned_messages_max_height CONSTANT)  // the pinned messages popup at most
  Q_PROPERTY(int suggestionListMaxHeight READ suggestion_list_max_height CONSTANT)  // a completion list over the composer at most
  Q_PROPERTY(int emojiPickerWidth READ emoji_picker_width CONSTANT)  // the emoji picker at most
  Q_PROPERTY(int emojiHeadingHeight READ emoji_heading_height CONSTANT)  // a category heading of the emoji picker
  Q_PROPERTY(int composerStatusMaxHeight READ composer_status_max_height CONSTANT)  // the composer's send status area at most
  Q_PROPERTY(int composerMinHeight READ composer_min_height CONSTANT)  // the composer at the default text size
  Q_PROPERTY(int attachmentTrayHeight READ attachment_tray_height CONSTANT)  // the composer's attachment tray
  Q_PROPERTY(int threadBrowserMaxWidth READ thread_browser_max_width CONSTANT)  // the thread browser at most
  Q_PROPERTY(int threadBrowserMaxHeight READ thread_browser_max_height CONSTANT)
  Q_PROPERTY(int threadBrowserVerticalRoom READ thread_browser_vertical_room CONSTANT)  // the window's height the thread browser leaves free
  Q_PROPERTY(int threadPaneMinWidth READ thread_pane_min_width CONSTANT)  // the thread pane beside the conversation
  Q_PROPERTY(int conversationMinWidth READ conversation_min_width CONSTANT)  // the conversation beside a pane at its narrowest
  Q_PROPERTY(int threadPaneMaxWidth READ thread_pane_max_width CONSTANT)
  Q_PROPERTY(int searchHistoryMenuTop READ search_history_menu_top CONSTANT)  // the search history menu below the panel's top
  Q_PROPERTY(int searchHistoryMenuWidth READ search_history_menu_width CONSTANT)
  Q_PROPERTY(int searchLocationListHeight READ search_location_list_height CONSTANT)  // the search location list at most
  Q_PROPERTY(int cropMargin READ crop_margin CONSTANT)  // the room above and below the picture editor's crop
  Q_PROPERTY(int viewerTopBarHeight READ viewer_top_bar_height CONSTANT)  // the media viewer's top bar
  Q_PROPERTY(int viewerBarsHeight READ viewer_bars_height CONSTANT)  // the media viewer's bars together
  Q_PROPERTY(int messageCardWidth READ message_card_width CONSTANT)  // a file or deleted message card at most
  Q_PROPERTY(int replyPreviewRoom READ reply_preview_room CONSTANT)  // the row's width a reply preview leaves free
  Q_PROPERTY(int senderNameRoom READ sender_name_room CONSTANT)  // the row's width a sender's name leaves free for the time
  Q_PROPERTY(int linkPreviewWidth READ link_preview_width CONSTANT)  // a link preview at most
  Q_PROPERTY(int actionsBarRise READ actions_bar_rise CONSTANT)  // the message actions bar above the row's text
  Q_PROPERTY(int confirmDialogWidth READ confirm_dialog_width CONSTANT)  // a confirmation dialog at most
  Q_PROPERTY(int signInCardWidth READ sign_in_card_width CONSTANT)  // the sign-in card at most
  Q_PROPERTY(int signInTopSpaceMax READ sign_in_top_space_max CONSTANT)  // the space above the sign-in card at most
  Q_PROPERTY(int sharePickerWidth READ share_picker_width CONSTANT)  // the screen-share picker at most
  Q_PROPERTY(int incomingCallWidth READ incoming_call_width CONSTANT)  // the incoming call card at most
  Q_PROPERTY(int dialogWidth READ dialog_width CONSTANT)  // a dialog at most
  Q_PROPERTY(int verificationDialogWidth READ verification_dialog_width CONSTANT)  // the verification dialog at most
  Q_PROPERTY(int roomSettingsWidth READ room_settings_width CONSTANT)  // the room settings dialog at most
  Q_PROPERTY(int roomSettingsHeight READ room_settings_height CONSTANT)
  Q_PROPERTY(int addSpaceMenuWidth READ add_space_menu_width CONSTANT)  // the add-a-community menu at most
  Q_PROPERTY(int attachmentPreviewMaxHeight READ attachment_preview_max_height CONSTANT)  // an attachment's preview at most
  Q_PROPERTY(int directoryCardHeight READ directory_card_height CONSTANT)  // a directory card at least
  Q_PROPERTY(int threadBrowserMenuWidth READ thread_browser_menu_width CONSTANT)  // the thread browser's menu at most
  Q_PROPERTY(int rowMenuDrop READ row_menu_drop CONSTANT)  // a row's menu below the middle of its action box
  Q_PROPERTY(int scopeMenuDrop READ scope_menu_drop CONSTANT)  // the space menu below the top of the chevron's box
  Q_PROPERTY(int nestedRowIndent READ nested_row_indent CONSTANT)  // a nested channel row from the sidebar's left edge
  Q_PROPERTY(int channelRowHeight READ channel_row_height CONSTANT)  // a channel row's content
  Q_PROPERTY(int formFieldWidth READ form_field_width CONSTANT)  // a form field outside a layout
  Q_PROPERTY(int settingsPageWidth READ settings_page_width CONSTANT)  // a settings page at most
  Q_PROPERTY(int settingsPageWidthNarrow READ settings_page_width_narrow CONSTANT)  // a narrower settings page at most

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

  // The spacing scale: gaps, margins, paddings and offsets.
  static constexpr int spacing_hairline() { return 1; }
  static constexpr int spacing_xxs() { return 2; }
  static constexpr int pin_badge_size() { return 15; }
  static constexpr int pin_preview_image_height() { return 200; }
  static constexpr int spacing_tiny() { return 3; }
  static constexpr int spacing_xs() { return 4; }
  static constexpr int spacing_xs_plus() { return 5; }
  static constexpr int spacing_s() { return 6; }
  static constexpr int spacing_s_plus() { return 7; }
  static constexpr int spacing_m() { return 8; }
  static constexpr int spacing_m_plus() { return 10; }
  static constexpr int spacing_l() { return 12; }
  static constexpr int spacing_l_plus() { return 14; }
  static constexpr int spacing_xl() { return 16; }
  static constexpr int spacing_xl_plus() { return 18; }
  static constexpr int spacing_xl_wide() { return 20; }
  static constexpr int spacing_xxl() { return 24; }
  static constexpr int spacing_xxl_plus() { return 28; }
  static constexpr int spacing_xxxl() { return 32; }
  // Corner radii.
  static constexpr int radius_hairline() { return 1; }
  static constexpr int radius_xs() { return 2; }
  static constexpr int radius_xs_plus() { return 3; }
  static constexpr int radius_s() { return 4; }
  static constexpr int radius_s_plus() { return 5; }
  static constexpr int radius_m() { return 6; }
  static constexpr int radius_m_plus() { return 7; }
  static constexpr int radius_l() { return 8; }
  static constexpr int radius_l_plus() { return 9; }
  static constexpr int radius_xl() { return 10; }
  static constexpr int radius_xl_plus() { return 11; }
  static constexpr int radius_xxl() { return 12; }
  static constexpr int radius_xxl_plus() { return 14; }
  static constexpr int radius_xxxl() { return 18; }
  // Border widths, and the one-pixel line of a divider.
  static constexpr int border_width() { return 1; }
  static constexpr int border_width_thick() { return 2; }
  static constexpr int border_width_heavy() { return 3; }
  static constexpr int focus_ring_width() { return 2; }
  static constexpr int hairline() { return 1; }
  // Fixed text sizes, for text that keeps its size whatever the text-size setting.
  static constexpr int font_size_xxs() { return 10; }
  static constexpr int font_size_xs() { return 11; }
  static constexpr int font_size_s() { return 12; }
  static constexpr int font_size_s_plus() { return 13; }
  static constexpr int font_size_m() { return 14; }
  static constexpr int font_size_m_plus() { return 15; }
  static constexpr int font_size_l() { return 16; }
  static constexpr int font_size_xl() { return 20; }
  static constexpr int font_size_xxl() { return 26; }
  static constexpr int font_size_xxxl() { return 30; }
  static constexpr int font_size_display_s() { return 34; }
  static constexpr int font_size_display_m() { return 36; }
  static constexpr int font_size_display_l() { return 40; }
  // Icon sizes and the boxes sized to them.
  static constexpr int icon_size_xxs() { return 12; }
  static constexpr int icon_size_xxs_plus() { return 13; }
  static constexpr int icon_size_xs() { return 14; }
  static constexpr int icon_size_s() { return 16; }
  static constexpr int icon_size_s_plus() { return 17; }
  static constexpr int icon_size_m() { return 18; }
  static constexpr int icon_size_control() { return 19; }
  static constexpr int icon_size() { return 20; }
  static constexpr int icon_size_header() { return 21; }
  static constexpr int icon_size_l() { return 22; }
  static constexpr int icon_size_l_plus() { return 23; }
  static constexpr int icon_size_xl() { return 24; }
  static constexpr int icon_size_xl_plus() { return 26; }
  static constexpr int icon_size_xxl() { return 28; }
  static constexpr int icon_size_xxxl() { return 32; }
  static constexpr int icon_size_huge() { return 36; }
  static constexpr int icon_size_display() { return 40; }
  // Avatar sizes.
  static constexpr int avatar_size_xs() { return 20; }
  static constexpr int avatar_size_s() { return 28; }
  static constexpr int avatar_size() { return 32; }
  static constexpr int avatar_size_m() { return 36; }
  static constexpr int avatar_size_l() { return 40; }
  static constexpr int avatar_size_l_plus() { return 46; }
  static constexpr int avatar_size_xl() { return 48; }
  static constexpr int avatar_size_xxl() { return 64; }
  static constexpr int avatar_size_profile() { return 72; }
  static constexpr int avatar_size_call() { return 84; }
  // Heights of controls and rows, and the square boxes of buttons.
  static constexpr int control_height_xs() { return 24; }
  static constexpr int control_height_s() { return 28; }
  static constexpr int control_height_sm() { return 30; }
  static constexpr int control_height() { return 32; }
  static constexpr int control_height_ms() { return 34; }
  static constexpr int control_height_m() { return 36; }
  static constexpr int control_height_ml() { return 38; }
  static constexpr int control_height_l() { return 40; }
  static constexpr int control_height_l_plus() { return 42; }
  static constexpr int control_height_xl() { return 44; }
  static constexpr int control_height_xl_plus() { return 46; }
  static constexpr int control_height_xxl() { return 48; }
  static constexpr int header_height() { return 52; }
  static constexpr int control_height_xxxl() { return 54; }
  static constexpr int control_height_huge() { return 56; }
  // Animation times in milliseconds.
  static constexpr int transition_duration() { return 140; }
  static constexpr int spinner_turn_duration() { return 900; }
  // The sizes of the window's parts.
  static constexpr int switch_track_width() { return 36; }
  static constexpr int switch_track_height() { return 20; }
  static constexpr int switch_knob_size() { return 16; }
  static constexpr int rail_marker_width() { return 4; }
  static constexpr int rail_width() { return 72; }
  static constexpr int sidebar_width() { return 350; }
  static constexpr int member_list_width() { return 240; }
  static constexpr int settings_sidebar_width() { return 270; }
  static constexpr int room_settings_sidebar_width() { return 220; }
  static constexpr int discover_sidebar_width() { return 280; }
  static constexpr int pinned_messages_width() { return 420; }
  static constexpr int profile_popup_width() { return 340; }
  static constexpr int profile_banner_height() { return 92; }
  static constexpr int profile_avatar_ring() { return 82; }
  static constexpr int profile_avatar_top() { return 48; }
  static constexpr int emoji_picker_height() { return 474; }
  static constexpr int emoji_picker_footer_height() { return 35; }
  static constexpr int attachment_card_width() { return 216; }
  static constexpr int attachment_preview_height() { return 176; }
  static constexpr int attachment_thumbnail_width() { return 400; }
  static constexpr int attachment_thumbnail_height() { return 352; }
  static constexpr int slider_width() { return 200; }
  static constexpr int menu_width() { return 200; }
  static constexpr int sidebar_menu_width() { return 180; }
  static constexpr int audio_menu_width() { return 268; }
  static constexpr int audio_menu_left() { return 144; }
  static constexpr int notifications_popup_height() { return 290; }
  static constexpr int notifications_popup_top() { return 58; }
  static constexpr int notifications_popup_width() { return 320; }
  static constexpr int search_chip_height() { return 26; }
  static constexpr int search_empty_top() { return 72; }
  static constexpr int message_text_left() { return 72; }
  static constexpr int pinned_text_left() { return 64; }
  static constexpr int rail_tooltip_top() { return 60; }
  static constexpr int header_search_width() { return 160; }
  static constexpr int header_search_min_width() { return 112; }
  static constexpr int intro_avatar_size() { return 72; }
  static constexpr int reaction_tooltip_width() { return 300; }
  static constexpr int actions_menu_top() { return 38; }
  static constexpr int meter_bar_width() { return 5; }
  static constexpr int meter_bar_height() { return 25; }
  static constexpr int parameter_value_width() { return 64; }
  static constexpr int voice_section_width() { return 500; }
  static constexpr int level_bar_width() { return 320; }
  static constexpr int camera_preview_height() { return 240; }
  static constexpr int shortcut_label_width() { return 160; }
  static constexpr int audio_control_width() { return 50; }
  static constexpr int share_preview_size() { return 72; }
  static constexpr int quick_switch_list_height() { return 360; }
  static constexpr int incoming_call_ring() { return 84; }
  static constexpr int sas_emoji_width() { return 72; }
  static constexpr int sas_emoji_line_height() { return 38; }
  static constexpr int dialog_content_width() { return 560; }
  static constexpr int power_level_field_width() { return 80; }
  static constexpr int field_width() { return 160; }
  static constexpr int field_width_s() { return 120; }
  static constexpr int room_members_list_height() { return 420; }
  static constexpr int confirmation_width() { return 400; }
  static constexpr int key_binding_width() { return 170; }
  static constexpr int release_delay_width() { return 420; }
  static constexpr int restoring_card_width() { return 300; }
  static constexpr int error_notice_width() { return 360; }
  static constexpr int voice_participants_left() { return 40; }
  static constexpr int presence_ring_size() { return 12; }
  static constexpr int presence_dot_size() { return 8; }
  static constexpr int presence_dot_outset() { return 2; }
  static constexpr int warning_mark_size() { return 10; }
  static constexpr int warning_mark_outset() { return 5; }
  static constexpr int speaking_ring_size() { return 24; }
  static constexpr int speaking_ring_width() { return 2; }
  static constexpr int voice_participant_height() { return 26; }
  static constexpr int test_button_width() { return 124; }
  static constexpr int channel_name_left() { return 34; }
  static constexpr int pinned_messages_max_height() { return 520; }
  static constexpr int suggestion_list_max_height() { return 360; }
  static constexpr int emoji_picker_width() { return 410; }
  static constexpr int emoji_heading_height() { return 20; }
  static constexpr int composer_status_max_height() { return 220; }
  static constexpr int composer_min_height() { return 58; }
  static constexpr int attachment_tray_height() { return 234; }
  static constexpr int thread_browser_max_width() { return 580; }
  static constexpr int thread_browser_max_height() { return 560; }
  static constexpr int thread_browser_vertical_room() { return 100; }
  static constexpr int thread_pane_min_width() { return 300; }
  // What the smallest window (800 px) leaves the conversation beside the rail and the sidebar: its
  // header and notices are laid out to keep their controls whole there.
  static constexpr int conversation_min_width() { return 800 - rail_width() - sidebar_width(); }
  static constexpr int thread_pane_max_width() { return 640; }
  static constexpr int search_history_menu_top() { return 140; }
  static constexpr int search_history_menu_width() { return 320; }
  static constexpr int search_location_list_height() { return 260; }
  static constexpr int crop_margin() { return 80; }
  static constexpr int viewer_top_bar_height() { return 64; }
  static constexpr int viewer_bars_height() { return 84; }
  static constexpr int message_card_width() { return 420; }
  static constexpr int reply_preview_room() { return 140; }
  static constexpr int sender_name_room() { return 120; }
  static constexpr int link_preview_width() { return 432; }
  static constexpr int actions_bar_rise() { return 17; }
  static constexpr int confirm_dialog_width() { return 520; }
  static constexpr int sign_in_card_width() { return 464; }
  static constexpr int sign_in_top_space_max() { return 96; }
  static constexpr int share_picker_width() { return 620; }
  static constexpr int incoming_call_width() { return 340; }
  static constexpr int dialog_width() { return 560; }
  static constexpr int verification_dialog_width() { return 420; }
  static constexpr int room_settings_width() { return 940; }
  static constexpr int room_settings_height() { return 680; }
  static constexpr int add_space_menu_width() { return 440; }
  static constexpr int attachment_preview_max_height() { return 220; }
  static constexpr int directory_card_height() { return 316; }
  static constexpr int thread_browser_menu_width() { return 320; }
  static constexpr int row_menu_drop() { return 27; }
  static constexpr int scope_menu_drop() { return 36; }
  static constexpr int nested_row_indent() { return 20; }
  static constexpr int channel_row_height() { return 22; }
  static constexpr int form_field_width() { return 240; }
  static constexpr int settings_page_width() { return 790; }
  static constexpr int settings_page_width_narrow() { return 760; }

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
  QColor quiet_ring() const { return high_contrast_ ? QColor(0x9A9A9A) : QColor(0x151619); }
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
  QColor history_notice_text() const { return QColor(0xF2C078); }
  QColor history_notice_background() const { return QColor(0x4A351C); }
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
