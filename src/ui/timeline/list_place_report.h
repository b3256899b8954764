// Where the conversation's list stands (its top row and how far that row is scrolled off), handed
// to the timeline view after each scroll step, once the step is over. Followed in C++: a scroll
// step's script would make script values each time (method objects, strings), and the script heap
// collects them in pauses of several milliseconds, within a frame.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QQuickItem;

namespace tovren::ui {

struct ListPlace {
  int row = -1;  // the top row's index; -1: none (no rows)
  double offset = 0;  // how far it is scrolled off; a header above the first row gives a negative offset
};

// The top row of `list` (a ListView) and its offset; a header above the first row counts as row 0.
ListPlace list_top_place(QQuickItem* list);

class ListPlaceReport : public QObject {
  Q_OBJECT

 public:
  // `report` receives each place found, with whether the list follows its newest row.
  ListPlaceReport(QQuickItem* list, std::function<void(ListPlace, bool)> report, QObject* parent);

  // The place now: written to the list's lastRow and lastOffset, and reported.
  void report_now();
  // The place now, without reporting it.
  ListPlace place() const { return list_top_place(list_); }

 private slots:
  void scrolled();

 private:
  QPointer<QQuickItem> list_;
  std::function<void(ListPlace, bool)> report_;
  QTimer later_;
};

}  // namespace tovren::ui
