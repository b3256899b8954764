// The quick switcher ("Jump to…"): the query input, the ranked rows with the highlighted one, the
// footer line and the close button, in its own overlay layer.
#pragma once

#include <QAbstractItemModel>
#include <QString>

#include "ui/quick_switch/quick_switch_snapshot.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {


class QuickSwitchView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(int highlighted READ highlighted NOTIFY rendered)
  Q_PROPERTY(QString footer READ footer NOTIFY rendered)
  Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* queryInput READ query_input CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString closeLabel READ close_label CONSTANT)
  Q_PROPERTY(QString emptyText READ empty_text CONSTANT)
  Q_PROPERTY(QString layerTitle READ layer_title CONSTANT)

 public:
  explicit QuickSwitchView(QObject* parent = nullptr);

  bool set_snapshot(QuickSwitchSnapshot next, RenderCause cause = RenderCause::UserAction);
  const QuickSwitchSnapshot& snapshot() const { return snapshot_; }
  void set_query_input(TextInputState* input) { query_input_ = input; }

  bool open() const { return snapshot_.open; }
  bool closing() const { return snapshot_.closing; }
  int highlighted() const { return static_cast<int>(snapshot_.highlighted); }
  QString footer() const { return QString::fromStdString(snapshot_.footer); }
  QAbstractItemModel* rows() { return &rows_; }
  TextInputState* query_input() const;
  QString title() const { return QStringLiteral("Jump to…"); }
  QString close_label() const { return QStringLiteral("Close jump to"); }
  QString empty_text() const { return QStringLiteral("No matching conversations. Try a name, Matrix ID, or alias."); }
  QString layer_title() const { return QStringLiteral("Jump to a conversation"); }

  // A click on row `index`: opens it as Enter does.
  Q_INVOKABLE void activate(int index);
  // The close button and a press beside the card.
  Q_INVOKABLE void dismiss();

 private:
  QuickSwitchSnapshot snapshot_;
  KeyedListModel<QuickSwitchRow> rows_;
  TextInputState* query_input_ = nullptr;
};

}  // namespace tovren::ui
