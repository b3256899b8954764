// The sidebar's records as QML reads them: an entry of a room menu or the scope menu, and a quick
// action of the scope.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

// One entry of a row's room menu or of the scope header's menu. Compared: a row item takes a new
// menu only when it differs.
struct SidebarMenuEntryItem {
  Q_GADGET
  QML_VALUE_TYPE(sidebarMenuEntryItem)
  Q_PROPERTY(QString entryId MEMBER entry_id CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(bool destructive MEMBER destructive CONSTANT)
  Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
  Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)

 public:
  QString entry_id, label;
  bool destructive = false;
  bool enabled = true;
  QString tooltip;

  bool operator==(const SidebarMenuEntryItem&) const = default;
};

// A quick action over the scope's rooms: its element id, its glyph or line icon, its label, and
// whether it is available (the tooltip says why not).
struct QuickActionItem {
  Q_GADGET
  QML_VALUE_TYPE(quickActionItem)
  Q_PROPERTY(QString actionId MEMBER action_id CONSTANT)
  Q_PROPERTY(QString glyph MEMBER glyph CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
  Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)

 public:
  QString action_id, glyph, icon, label;
  bool enabled = true;
  QString tooltip;

  bool operator==(const QuickActionItem&) const = default;
};

// One person on a voice channel's row: their picture (or none: the generated tile from the user
// id and the name's initial) and whether the speaking ring is lit.
struct VoiceParticipantItem {
  Q_GADGET
  QML_VALUE_TYPE(voiceParticipantItem)
  Q_PROPERTY(QString userId MEMBER user_id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QVariant avatar MEMBER avatar CONSTANT)
  Q_PROPERTY(bool speaking MEMBER speaking CONSTANT)

 public:
  QString user_id, name;
  QVariant avatar;
  bool speaking = false;

  bool operator==(const VoiceParticipantItem&) const = default;
};

}  // namespace tovren::ui
