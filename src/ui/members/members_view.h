// The member panel of the selected room: its members grouped by presence, with typing badges.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/members/members_snapshot.h"
#include "ui/app/text_inputs.h"
#include "ui/regions/control_state.h"

namespace tovren::ui::member_list {

class MemberList : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(MemberListView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QAbstractItemModel* members READ members CONSTANT)
  Q_PROPERTY(bool visible READ visible NOTIFY rendered)
  Q_PROPERTY(QString roomId READ room_id NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString closeLabel READ close_label CONSTANT)
  Q_PROPERTY(QString filterLabel READ filter_label NOTIFY rendered)
  Q_PROPERTY(QString sortLabel READ sort_label NOTIFY rendered)
  // Each entry a menuEntryItem. Told apart from the other properties: a picker remakes its menu's
  // items on every new list.
  Q_PROPERTY(QVariantList filterEntries READ filter_entries NOTIFY filterEntriesChanged)
  Q_PROPERTY(QVariantList sortEntries READ sort_entries NOTIFY sortEntriesChanged)
  Q_PROPERTY(QString filterPickerLabel READ filter_picker_label CONSTANT)
  Q_PROPERTY(QString sortPickerLabel READ sort_picker_label CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* searchInput READ search_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* inviteInput READ invite_input CONSTANT)
  Q_PROPERTY(QString status READ status NOTIFY rendered)
  Q_PROPERTY(bool listShown READ list_shown NOTIFY rendered)
  Q_PROPERTY(bool retryShown READ retry_shown NOTIFY rendered)
  Q_PROPERTY(bool bannedView READ banned_view NOTIFY rendered)
  Q_PROPERTY(bool joinedView READ joined_view NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState inviteControl READ invite_control NOTIFY rendered)
  Q_PROPERTY(bool moderationOpen READ moderation_open NOTIFY rendered)
  Q_PROPERTY(QString moderationTitle READ moderation_title NOTIFY rendered)
  Q_PROPERTY(QString moderationText READ moderation_text NOTIFY rendered)

 public:
  // A row's `presence`, numbered as the member records number it.
  enum class Presence { Online = 0, Away = 1, Offline = 2, Unknown = 3 };
  Q_ENUM(Presence)

  explicit MemberList(QObject* parent = nullptr);
  // The search and invite fields, owned by the root with the other text inputs.
  void set_inputs(TextInputState* search, TextInputState* invite) {
    search_ = search;
    invite_ = invite;
  }

  bool set_snapshot(MemberListSnapshot next, RenderCause cause = RenderCause::UserAction);
  const MemberListSnapshot& snapshot() const { return snapshot_; }
  const KeyedListModel<MemberRow>& row_model() const { return rows_; }

  QAbstractItemModel* members() { return &rows_; }
  bool visible() const { return snapshot_.visible; }
  QString room_id() const { return qstr(snapshot_.room_id); }

  QString title() const;
  QString close_label() const;
  QString filter_label() const;
  QString sort_label() const;
  QVariantList filter_entries() const;
  QVariantList sort_entries() const;
  QString filter_picker_label() const { return QStringLiteral("Filter members"); }
  QString sort_picker_label() const { return QStringLiteral("Sort members"); }
  TextInputState* search_input() const { return search_; }
  TextInputState* invite_input() const { return invite_; }
  QString status() const { return qstr(snapshot_.status); }
  bool list_shown() const { return snapshot_.list_shown; }
  bool retry_shown() const { return snapshot_.retry_shown; }
  bool banned_view() const { return snapshot_.filter == MemberMembership::Banned; }
  bool joined_view() const { return snapshot_.filter == MemberMembership::Joined; }
  ControlState invite_control() const;
  bool moderation_open() const { return snapshot_.moderation_open; }
  QString moderation_title() const { return qstr(snapshot_.moderation_title); }
  QString moderation_text() const { return qstr(snapshot_.moderation_text); }

  // An entry of the filter or sort picker, by its place in the menu.
  // The icon drawn before a section heading.
  Q_INVOKABLE QString sectionIcon(const QString& section) const;
  Q_INVOKABLE void chooseFilter(int index);
  Q_INVOKABLE void chooseSort(int index);
  Q_INVOKABLE void closePanel();
  // A click on a member's row at a window position.
  Q_INVOKABLE void openProfile(const QString& user_id, double x, double y);
  // The list laid out the rows of these members: asks for the avatars of those that have one.
  Q_INVOKABLE void requestAvatars(const QStringList& user_ids);
  Q_INVOKABLE void retryBanned();
  Q_INVOKABLE void askKick(const QString& user_id);
  Q_INVOKABLE void askBan(const QString& user_id);
  Q_INVOKABLE void unban(const QString& user_id);
  Q_INVOKABLE void invite();
  Q_INVOKABLE void confirmModeration();
  Q_INVOKABLE void cancelModeration();

 signals:
  void filterEntriesChanged();
  void sortEntriesChanged();

 private:
  // Opening a space makes its sidebar and timeline in one frame: the member rows come a frame later.
  bool hold_rows_for_a_frame();
  void land_held_rows(std::uint64_t hold);

  MemberListSnapshot snapshot_;
  KeyedListModel<MemberRow> rows_;
  // The rows held back, keyed by the hold's number: a hold lands once, with the snapshot of then.
  bool holding_rows_ = false;
  std::uint64_t hold_number_ = 0;
  QMetaObject::Connection hold_frame_;
  TextInputState* search_ = nullptr;
  TextInputState* invite_ = nullptr;
};

}  // namespace tovren::ui::member_list
