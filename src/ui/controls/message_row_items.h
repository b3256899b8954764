// The records a message row takes as one value each: its body text, its attachment, its thread's
// summary and its reactions. Typed, so QML that reads them is checked; compared, so a row handed
// the same value again tells no binding.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

// The body as the row draws it: shown at all, plain text (no markup to lay out), its HTML, and
// whether a long body is cut short; a long expanded body's part shown, of how many, and the label
// that says so.
struct MessageBodyText {
  Q_GADGET
  QML_VALUE_TYPE(messageBodyText)
  Q_PROPERTY(bool shown MEMBER shown CONSTANT)
  Q_PROPERTY(bool plain MEMBER plain CONSTANT)
  Q_PROPERTY(QString html MEMBER html CONSTANT)
  Q_PROPERTY(bool collapsed MEMBER collapsed CONSTANT)
  Q_PROPERTY(int part MEMBER part CONSTANT)
  Q_PROPERTY(int parts MEMBER parts CONSTANT)
  Q_PROPERTY(QString partLabel MEMBER part_label CONSTANT)

 public:
  bool shown = false;
  bool plain = false;
  QString html;
  bool collapsed = false;
  int part = 0;
  int parts = 1;
  QString part_label;

  bool operator==(const MessageBodyText&) const = default;
};

// What the row draws under the text: kind "image", "file", "video" or "" (none), the tile's size;
// a picture's or file's placeholder text, name and status; a video tile's upload state, play label
// and duration.
struct MessageAttachment {
  Q_GADGET
  QML_VALUE_TYPE(messageAttachment)
  Q_PROPERTY(QString kind MEMBER kind CONSTANT)
  Q_PROPERTY(double tileWidth MEMBER tile_width CONSTANT)
  Q_PROPERTY(double tileHeight MEMBER tile_height CONSTANT)
  Q_PROPERTY(QString placeholder MEMBER placeholder CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString status MEMBER status CONSTANT)
  Q_PROPERTY(bool uploading MEMBER uploading CONSTANT)
  Q_PROPERTY(QString playLabel MEMBER play_label CONSTANT)
  Q_PROPERTY(QString duration MEMBER duration CONSTANT)

 public:
  QString kind;
  double tile_width = 0;
  double tile_height = 0;
  QString placeholder, name, status;
  bool uploading = false;
  QString play_label, duration;

  bool operator==(const MessageAttachment&) const = default;
};

// Under a thread's root: its reply count, the spoken summary and when the last reply came (all
// empty for a message that roots no thread).
struct MessageThreadSummary {
  Q_GADGET
  QML_VALUE_TYPE(messageThreadSummary)
  Q_PROPERTY(QString count MEMBER count CONSTANT)
  Q_PROPERTY(QString accessible MEMBER accessible CONSTANT)
  Q_PROPERTY(QString lastReply MEMBER last_reply CONSTANT)

 public:
  QString count, accessible, last_reply;

  bool shown() const { return !count.isEmpty(); }
  bool operator==(const MessageThreadSummary&) const = default;
};

// One reaction chip: its key, how many reacted and whether the user did; who reacted (the tooltip,
// how many of its first characters name them, and the same as markup); an "mxc://" key's picture
// (an opaque value AvatarView draws, none until it arrived).
struct MessageReaction {
  Q_GADGET
  QML_VALUE_TYPE(messageReaction)
  Q_PROPERTY(QString key MEMBER key CONSTANT)
  Q_PROPERTY(QString shownKey MEMBER shown_key CONSTANT)
  Q_PROPERTY(int count MEMBER count CONSTANT)
  Q_PROPERTY(bool mine MEMBER mine CONSTANT)
  Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
  Q_PROPERTY(int tooltipNames MEMBER tooltip_names CONSTANT)
  Q_PROPERTY(QString tooltipMarkup MEMBER tooltip_markup CONSTANT)
  Q_PROPERTY(bool picture MEMBER picture CONSTANT)
  Q_PROPERTY(QVariant image MEMBER image CONSTANT)

 public:
  QString key;
  QString shown_key;  // the key as the chip draws it, cut when long
  int count = 0;
  bool mine = false;
  QString tooltip;
  int tooltip_names = 0;
  QString tooltip_markup;
  bool picture = false;
  QVariant image;

  bool operator==(const MessageReaction&) const = default;
};

}  // namespace tovren::ui
