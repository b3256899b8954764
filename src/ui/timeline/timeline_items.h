// The records the conversation's view hands QML besides its rows: the room intro, a message
// menu's entries and the list's top place.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

// The start of a conversation: whether it is shown, a direct chat's partner (their picture, an
// opaque value AvatarView draws, or else the initial on its tile), the title, the partner's id
// line, one line of text and "Edit Channel" with its availability.
struct RoomIntroItem {
  Q_GADGET
  QML_VALUE_TYPE(roomIntroItem)
  Q_PROPERTY(bool shown MEMBER shown CONSTANT)
  Q_PROPERTY(bool direct MEMBER direct CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString userIdLine MEMBER user_id_line CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(QVariant image MEMBER image CONSTANT)
  Q_PROPERTY(QString initial MEMBER initial CONSTANT)
  Q_PROPERTY(QColor tileColour MEMBER tile_colour CONSTANT)
  Q_PROPERTY(bool showEdit MEMBER show_edit CONSTANT)
  Q_PROPERTY(bool editEnabled MEMBER edit_enabled CONSTANT)
  Q_PROPERTY(QString editTooltip MEMBER edit_tooltip CONSTANT)

 public:
  bool shown = false;
  bool direct = false;
  QString title, user_id_line, text;
  QVariant image;
  QString initial;
  QColor tile_colour;
  bool show_edit = false;
  bool edit_enabled = false;
  QString edit_tooltip;

  bool operator==(const RoomIntroItem&) const = default;
};

// One entry of a message's menu: its element id, label and whether it can be chosen.
struct MessageMenuEntryItem {
  Q_GADGET
  QML_VALUE_TYPE(messageMenuEntryItem)
  Q_PROPERTY(QString entryId MEMBER entry_id CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)

 public:
  QString entry_id, label;
  bool enabled = false;

  bool operator==(const MessageMenuEntryItem&) const = default;
};

// The list's top row and how far it is scrolled off (a header above the first row gives a negative
// offset); row -1 while the list shows no row.
struct ListTopPlaceItem {
  Q_GADGET
  QML_VALUE_TYPE(listTopPlaceItem)
  Q_PROPERTY(int row MEMBER row CONSTANT)
  Q_PROPERTY(double offset MEMBER offset CONSTANT)

 public:
  int row = -1;
  double offset = 0;

  bool operator==(const ListTopPlaceItem&) const = default;
};

}  // namespace tovren::ui
