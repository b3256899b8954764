// The composer's mention pills: the links to members that completions put into the text are drawn
// in the pill colours while the user goes on writing, so a mention reads as one in the field too.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

class MentionSpanSyntax;

class MentionHighlighter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE set_document NOTIFY documentChanged)
  // How many mention links the field shows now.
  Q_PROPERTY(int spanCount READ span_count NOTIFY spansChanged)

 public:
  explicit MentionHighlighter(QObject* parent = nullptr);

  QQuickTextDocument* document() const { return document_; }
  void set_document(QQuickTextDocument* document);
  int span_count() const { return span_count_; }

 signals:
  void documentChanged();
  void spansChanged();

 private:
  void count_spans();

  QPointer<QQuickTextDocument> document_;
  QPointer<MentionSpanSyntax> syntax_;  // owned by the document
  int span_count_ = 0;
};

}  // namespace tovren::ui
