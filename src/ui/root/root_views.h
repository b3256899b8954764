// The views the root owns, one entry each, in the order a push hands them their snapshots:
//
//   VIEW(type, the name QML reads it by on the root view, its C++ accessor,
//        which pushes it takes, how its region is pushed, the QML files that draw it alone...)
//
// From its entry the root declares the view (a property of the root view, an accessor, a member:
// tovren.h), makes it and lists its region (root_views.cpp), and the surface registry lists its
// QML files, so a new view is one entry here.
//
// Which pushes: `EveryPush`, or `WholePushOnly` for a region left as it is while a composer action
// of the thread pane runs (the main timeline shows the pane's draft, the frame its layers).
// How it is pushed: its builder (`Snapshot(const RootState&)`, or with the call's snapshot as a
// second argument), or a push of the root's own (`&Tovren::push_...`, root_snapshots.cpp) for a
// region that reads more than the state and the call.
// Its QML files: `{screenshot name, file under src/ui}`, and a third field when the file takes the
// view under another property than `view`.
// A view whose constructor takes more than its parent is made by Tovren::make_views.
#pragma once

// clang-format off
#define TOVREN_ROOT_VIEWS(VIEW)                                                                                         \
  VIEW(member_list::MemberList, memberList, member_list, WholePushOnly, &Tovren::push_member_list,                      \
       {"member-list", "members/MemberList.qml"})                                                                       \
  VIEW(ServerRail, serverRail, server_rail, WholePushOnly, &Tovren::push_server_rail,                                   \
       {"server-rail", "rail/ServerRail.qml"})                                                                          \
  VIEW(UserWidget, userWidget, user_widget, WholePushOnly, &Tovren::push_user_widget,                                   \
       {"user-widget", "user_widget/UserWidget.qml"}, {"share-picker", "user_widget/SharePicker.qml"})                  \
  VIEW(ChannelSidebar, channelSidebar, channel_sidebar, WholePushOnly, &Tovren::push_channel_sidebar,                   \
       {"channel-sidebar", "sidebar/ChannelSidebar.qml"}, {"sidebar-activity-rows", "panes/SidebarActivityRows.qml"})   \
  VIEW(CallStage, callStage, call_stage, WholePushOnly, &Tovren::push_call_stage, {"call-stage", "call/CallStage.qml"}) \
  VIEW(CallBar, callBar, call_bar, WholePushOnly, &Tovren::push_call_bar, {"call-bar", "call/CallBar.qml"})             \
  VIEW(RoomHeader, roomHeader, room_header, WholePushOnly, build_room_header_snapshot,                                  \
       {"room-header", "room/RoomHeader.qml"})                                                                          \
  VIEW(LayerStack, layers, layers, EveryPush, &Tovren::push_layers, {"room-details", "dialogs/RoomDetailsDialog.qml"})  \
  VIEW(DeleteMessageView, deleteMessage, delete_message, EveryPush, build_delete_message_snapshot,                      \
       {"delete-message", "dialogs/delete/DeleteMessageDialog.qml"})                                                    \
  VIEW(VideoViewerView, videoViewer, video_viewer, EveryPush, build_video_viewer_snapshot,                              \
       {"video-viewer", "video_player/VideoViewerLayer.qml"})                                                           \
  VIEW(IncomingCallView, incomingCall, incoming_call, WholePushOnly, build_incoming_call_snapshot,                      \
       {"incoming-call", "call/IncomingCallLayer.qml"})                                                                 \
  VIEW(ConnectionBannerView, connectionBanner, connection_banner, WholePushOnly, build_connection_banner_snapshot,      \
       {"connection-banner", "banners/ConnectionBanner.qml"})                                                           \
  VIEW(ErrorNoticeView, errorNotice, error_notice, WholePushOnly, build_error_notice_snapshot,                          \
       {"error-notice", "banners/ErrorNotice.qml"})                                                                     \
  VIEW(NotificationPopupView, notificationPopup, notification_popup, WholePushOnly,                                     \
       notifications::build_notification_popup_snapshot,                                                                \
       {"channel-notifications-popup", "notifications/NotificationPopup.qml"})                                          \
  VIEW(InvitationsView, invitations, invitations, WholePushOnly, &Tovren::push_invitations,                             \
       {"invitations", "invites/InvitationsPane.qml"})                                                                  \
  VIEW(JoinDialogView, joinDialog, join_dialog, WholePushOnly, build_join_dialog_snapshot,                              \
       {"join-address", "join/JoinAddressDialog.qml"})                                                                  \
  VIEW(ProfilePopupView, profilePopup, profile_popup, WholePushOnly, build_profile_popup_snapshot,                      \
       {"user-profile-popup", "profile_popup/ProfilePopup.qml"})                                                        \
  VIEW(SpaceDialogView, spaceDialog, space_dialog, WholePushOnly, build_space_dialog_snapshot,                          \
       {"space-dialog", "dialogs/space/SpaceDialog.qml"}, {"add-space-menu", "dialogs/space/AddSpaceMenu.qml"})         \
  VIEW(RoomSettingsView, roomSettings, room_settings, WholePushOnly, build_room_settings_snapshot,                      \
       {"room-settings", "dialogs/room_settings/RoomSettings.qml"},                                                     \
       {"room-settings-general", "dialogs/room_settings/RoomSettingsGeneral.qml"},                                      \
       {"room-settings-members", "dialogs/room_settings/RoomSettingsMembers.qml"},                                      \
       {"room-settings-permissions", "dialogs/room_settings/RoomSettingsPermissions.qml"},                              \
       {"room-settings-notifications", "dialogs/room_settings/RoomSettingsNotifications.qml"})                          \
  VIEW(VerificationDialogView, verificationDialog, verification_dialog, WholePushOnly, build_verification_snapshot,     \
       {"verification-dialog", "dialogs/verification/VerificationDialog.qml"})                                          \
  VIEW(QuickSwitchView, quickSwitch, quick_switch, WholePushOnly, build_quick_switch_snapshot,                          \
       {"quick-switch", "quick_switch/QuickSwitchDialog.qml"})                                                          \
  VIEW(ImageViewerView, imageViewer, image_viewer, WholePushOnly, build_image_viewer_snapshot,                          \
       {"image-viewer", "media/ImageViewer.qml"})                                                                       \
  VIEW(PictureEditorView, pictureEditor, picture_editor, WholePushOnly, build_picture_editor_snapshot,                  \
       {"image-editor", "media/PictureEditor.qml"})                                                                     \
  VIEW(PttSettingsView, pttSettings, ptt_settings, WholePushOnly, build_ptt_settings_snapshot,                          \
       {"push-to-talk-settings", "ptt/PushToTalkSettings.qml"})                                                         \
  VIEW(VoiceSettingsView, voiceSettings, voice_settings, WholePushOnly, &Tovren::push_voice_settings,                   \
       {"voice-settings", "settings/VoiceDevicesSection.qml"}, {"voice-processing", "settings/VoiceProcessingSection.qml"}) \
  VIEW(SettingsWindowView, settingsWindow, settings_window, WholePushOnly, build_settings_window_snapshot,              \
       {"settings-window", "settings/SettingsWindow.qml"},                                                              \
       {"settings-MyAccountPage", "settings/MyAccountPage.qml"},                                                        \
       {"settings-DevicesPage", "settings/DevicesPage.qml"},                                                            \
       {"settings-DeviceVerificationCard", "settings/DeviceVerificationCard.qml"},                                      \
       {"settings-EncryptionBackupCard", "settings/EncryptionBackupCard.qml"},                                          \
       {"settings-NewRecoveryKeyCard", "settings/NewRecoveryKeyCard.qml"},                                              \
       {"settings-ResetRecoveryDialog", "settings/ResetRecoveryDialog.qml"},                                            \
       {"settings-DataPrivacyPage", "settings/DataPrivacyPage.qml"},                                                    \
       {"settings-NotificationsPage", "settings/NotificationsPage.qml"},                                                \
       {"settings-SoundsPage", "settings/SoundsPage.qml"},                                                              \
       {"settings-AppearancePage", "settings/AppearancePage.qml"},                                                      \
       {"settings-AccessibilityPage", "settings/AccessibilityPage.qml"},                                                \
       {"settings-AboutPage", "settings/AboutPage.qml"},                                                                \
       {"settings-SignedOutAccountPage", "settings/SignedOutAccountPage.qml"})                                          \
  VIEW(JoinPreviewView, joinPreview, join_preview, WholePushOnly, preview::build_join_preview_snapshot,                 \
       {"join-preview", "preview/JoinPreview.qml"})                                                                     \
  VIEW(MentionsView, mentions, mentions, WholePushOnly, panes::build_mentions_pane_snapshot,                            \
       {"mentions", "panes/MentionsPane.qml"})                                                                          \
  VIEW(DiscoverView, discover, discover, WholePushOnly, &Tovren::push_discover, {"discover", "directory/Discover.qml"}) \
  VIEW(SearchView, messageSearch, message_search, WholePushOnly, search::build_search_panel_snapshot,                   \
       {"message-search", "search/SearchPanel.qml"})                                                                    \
  VIEW(ThreadsView, threads, threads_view, WholePushOnly, &Tovren::push_threads,                                        \
       {"thread-browser", "threads/ThreadBrowser.qml"}, {"thread-pane", "threads/ThreadPane.qml"})                      \
  VIEW(sign_in::SignInView, signIn, sign_in_view, WholePushOnly, &Tovren::push_sign_in,                                 \
       {"sign-in", "sign_in/SignIn.qml", "auth"})                                                                       \
  VIEW(ComposerView, composer, composer, WholePushOnly, &Tovren::push_composer, {"composer", "composer/Composer.qml"})  \
  VIEW(ComposerView, threadComposer, thread_composer, WholePushOnly, &Tovren::push_thread_composer)                    \
  VIEW(Timeline, timeline, timeline, EveryPush, &Tovren::push_timeline,                                                 \
       {"timeline", "timeline/Timeline.qml"}, {"room-intro", "timeline/RoomIntro.qml"},                                 \
       {"decryption-notice", "timeline/UndecryptableNotice.qml"})                                                       \
  VIEW(Timeline, threadTimeline, thread_timeline, WholePushOnly, &Tovren::push_thread_timeline)                      \
  VIEW(EmojiPicker, emojiPicker, emoji_picker, EveryPush, &Tovren::push_emoji_picker)                                 \
  VIEW(EmojiPicker, threadEmojiPicker, thread_emoji_picker, WholePushOnly, &Tovren::push_thread_emoji_picker)         \
  VIEW(EmojiSuggestions, emojiSuggestions, emoji_suggestions, WholePushOnly, &Tovren::push_emoji_suggestions)         \
  VIEW(EmojiSuggestions, threadEmojiSuggestions, thread_emoji_suggestions, WholePushOnly,                             \
       &Tovren::push_thread_emoji_suggestions)
// clang-format on

// The root view's QML property of a view (its Q_PROPERTY, read by moc from the entry).
#define TOVREN_VIEW_PROPERTY(Type, qml_name, name, ...) Q_PROPERTY(tovren::ui::Type* qml_name READ name CONSTANT)
// The view's accessor.
#define TOVREN_VIEW_ACCESSOR(Type, qml_name, name, ...) \
  Type* name() const { return name##_; }
// The member that holds it: weakly, since the thread pane's timeline can be a view made elsewhere.
#define TOVREN_VIEW_MEMBER(Type, qml_name, name, ...) QPointer<Type> name##_;
