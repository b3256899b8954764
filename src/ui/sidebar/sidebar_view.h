// The channel sidebar: the rooms of the current scope under the scope's header.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QVariantList>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/sidebar/sidebar_row_patches.h"
#include "ui/sidebar/sidebar_snapshot.h"

namespace tovren::ui {

class ChannelSidebar : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(SidebarView)
  QML_UNCREATABLE("made by the window")
  // The four row lists, drawn in this order: the scope's own text rooms, the current space's
  // hierarchy text rooms (joined or not), the joined voice rooms, the hierarchy's voice rooms not
  // joined.
  Q_PROPERTY(QAbstractItemModel* textRows READ text_rows CONSTANT)
  Q_PROPERTY(QAbstractItemModel* hierarchyTextRows READ hierarchy_text_rows CONSTANT)
  Q_PROPERTY(QAbstractItemModel* voiceRows READ voice_rows CONSTANT)
  Q_PROPERTY(QAbstractItemModel* hierarchyVoiceRows READ hierarchy_voice_rows CONSTANT)
  // How many rows each of the text lists and the hierarchy's voice list holds, known before the
  // lists lay out (a list's height follows it).
  Q_PROPERTY(int textRowCount READ text_row_count NOTIFY rendered)
  Q_PROPERTY(int hierarchyTextRowCount READ hierarchy_text_row_count NOTIFY rendered)
  Q_PROPERTY(int hierarchyVoiceRowCount READ hierarchy_voice_row_count NOTIFY rendered)
  // How many participants each joined voice room's row lists, in row order: the voice section
  // knows its height before its rows are made.
  Q_PROPERTY(QList<int> voiceParticipantCounts READ voice_participant_counts NOTIFY rendered)
  // The quick actions of the scope (quickActionItem).
  Q_PROPERTY(QVariantList quickActions READ quick_actions NOTIFY rendered)
  Q_PROPERTY(QString sectionTitle READ section_title NOTIFY rendered)
  // The text rows are the Direct scope's direct chats, whose lines are as high as their pictures.
  Q_PROPERTY(bool directRows READ direct_rows NOTIFY rendered)
  Q_PROPERTY(bool showVoiceHeader READ show_voice_header NOTIFY rendered)
  Q_PROPERTY(bool showVoiceRows READ show_voice_rows NOTIFY rendered)
  // Room kept free after the rows, so the last one scrolls clear of the user widget.
  Q_PROPERTY(double footerReserve READ footer_reserve NOTIFY rendered)
  Q_PROPERTY(double inviteCount READ invite_count NOTIFY rendered)
  Q_PROPERTY(double mentionCount READ mention_count NOTIFY rendered)
  Q_PROPERTY(bool invitesActive READ invites_active NOTIFY rendered)
  Q_PROPERTY(bool mentionsActive READ mentions_active NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(bool headerMenuOpen READ header_menu_open NOTIFY rendered)
  Q_PROPERTY(bool signedOut READ signed_out NOTIFY rendered)
  Q_PROPERTY(bool findConversationEnabled READ find_conversation_enabled NOTIFY rendered)
  Q_PROPERTY(QString findConversationTooltip READ find_conversation_tooltip NOTIFY rendered)
  Q_PROPERTY(bool headerOptionsEnabled READ header_options_enabled NOTIFY rendered)
  Q_PROPERTY(QString headerOptionsTooltip READ header_options_tooltip NOTIFY rendered)
  // The open scope menu's entries (sidebarMenuEntryItem).
  Q_PROPERTY(QVariantList scopeMenu READ scope_menu NOTIFY rendered)
  // The current space's failed hierarchy load as its message line (empty without a failure; its
  // Retry reloads that space) and its first load.
  Q_PROPERTY(QString hierarchyError READ hierarchy_error NOTIFY rendered)
  Q_PROPERTY(QString hierarchyRetrySpaceId READ hierarchy_retry_space_id NOTIFY rendered)
  Q_PROPERTY(bool hierarchyLoading READ hierarchy_loading NOTIFY rendered)
  // Shown while the scope has no text rows: why, then a failed room-list read with its retry.
  Q_PROPERTY(bool textRowsEmpty READ text_rows_empty NOTIFY rendered)
  Q_PROPERTY(QString emptyText READ empty_text NOTIFY rendered)
  Q_PROPERTY(QString roomListError READ room_list_error NOTIFY rendered)
  // The Home scope's Mentions and Invitations rows.
  Q_PROPERTY(bool activityRowsShown READ activity_rows_shown NOTIFY rendered)
  Q_PROPERTY(bool mentionsEnabled READ mentions_enabled NOTIFY rendered)

 public:
  explicit ChannelSidebar(QObject* parent = nullptr);

  bool set_snapshot(ChannelSidebarSnapshot next, RenderCause cause = RenderCause::UserAction);
  const ChannelSidebarSnapshot& snapshot() const { return snapshot_; }
  // A refresh that kept every room in its place: each patched room's row replaced where it is
  // (its list's id, section and nesting kept) and the counts taken; renders once when anything
  // shown differs, and returns whether it did.
  bool apply_row_patches(const SidebarRowPatches& patches, RenderCause cause);
  // The text rows of the scope's own rooms.
  const KeyedListModel<ChannelRow>& row_model() const { return text_rows_; }

  QAbstractItemModel* text_rows() { return &text_rows_; }
  QAbstractItemModel* hierarchy_text_rows() { return &hierarchy_text_rows_; }
  QAbstractItemModel* voice_rows() { return &voice_rows_; }
  QAbstractItemModel* hierarchy_voice_rows() { return &hierarchy_voice_rows_; }
  int text_row_count() const { return text_rows_.rowCount(); }
  int hierarchy_text_row_count() const { return hierarchy_text_rows_.rowCount(); }
  int hierarchy_voice_row_count() const { return hierarchy_voice_rows_.rowCount(); }
  QList<int> voice_participant_counts() const;
  QVariantList quick_actions() const;
  QString section_title() const { return qstr(snapshot_.section_title); }
  bool direct_rows() const { return snapshot_.scope.kind == NavigationScope::Kind::Direct; }
  bool show_voice_header() const { return snapshot_.show_voice_header; }
  bool show_voice_rows() const { return snapshot_.show_voice_rows; }
  double footer_reserve() const { return snapshot_.footer_reserve; }
  double invite_count() const { return static_cast<double>(snapshot_.invite_count); }
  double mention_count() const { return static_cast<double>(snapshot_.mention_count); }
  bool invites_active() const { return snapshot_.invites_active; }
  bool mentions_active() const { return snapshot_.mentions_active; }
  QString title() const { return qstr(snapshot_.title); }
  bool header_menu_open() const { return snapshot_.header_menu_open; }
  bool signed_out() const { return snapshot_.signed_out; }
  bool find_conversation_enabled() const { return snapshot_.find_conversation.enabled; }
  QString find_conversation_tooltip() const { return qstr(snapshot_.find_conversation.tooltip); }
  bool header_options_enabled() const { return snapshot_.header_options.enabled; }
  QString header_options_tooltip() const { return qstr(snapshot_.header_options.tooltip); }
  QVariantList scope_menu() const;
  QString hierarchy_error() const;
  QString hierarchy_retry_space_id() const { return qstr(snapshot_.hierarchy_retry_space_id); }
  bool hierarchy_loading() const { return snapshot_.hierarchy_loading; }
  bool text_rows_empty() const { return snapshot_.text_rows_empty(); }
  QString empty_text() const { return qstr(snapshot_.empty_text); }
  QString room_list_error() const { return qstr(snapshot_.room_list_error); }
  bool activity_rows_shown() const { return snapshot_.activity.shown; }
  bool mentions_enabled() const { return snapshot_.activity.signed_in; }

  Q_INVOKABLE void openRoom(const QString& room_id);
  // A row of the current space's hierarchy: its room when joined, else the space's preview of it.
  Q_INVOKABLE void openHierarchyRoom(const QString& room_id);
  // A quick action, by its element id; one that is not offered or not available does nothing.
  Q_INVOKABLE void chooseQuickAction(const QString& action_id);
  Q_INVOKABLE void toggleHeaderMenu();
  // The "Find a conversation" opener: the quick switcher's shortcut.
  Q_INVOKABLE void findConversation();
  Q_INVOKABLE void toggleRoomMenu(const QString& room_id);
  // An entry of the open room menu or scope menu, by its element id.
  Q_INVOKABLE void chooseRoomMenuEntry(const QString& room_id, const QString& entry_id);
  Q_INVOKABLE void chooseScopeMenuEntry(const QString& entry_id);
  // The header's scope menu and the rows' room menus; each control reaches one sidebar handler.
  Q_INVOKABLE void leaveRoom(const QString& room_id);
  Q_INVOKABLE void showInvites();
  Q_INVOKABLE void showMentions();
  Q_INVOKABLE void retrySpaceHierarchy(const QString& space_id);
  Q_INVOKABLE void retryRoomList();
  // Puts the row items under a row list's content item back into row order (the tab order).
  Q_INVOKABLE void keepRowsInOrder(QQuickItem* list_content);

 private:
  ChannelSidebarSnapshot snapshot_;
  KeyedListModel<ChannelRow> text_rows_;
  KeyedListModel<ChannelRow> hierarchy_text_rows_;
  KeyedListModel<ChannelRow> voice_rows_;
  KeyedListModel<ChannelRow> hierarchy_voice_rows_;
};

}  // namespace tovren::ui
