#include "ui/timeline/list_place_report.h"

#include <QQuickItem>

namespace tovren::ui {

ListPlace list_top_place(QQuickItem* list) {
  ListPlace place;
  if (!list) return place;
  const double content_y = list->property("contentY").toDouble();
  int row = -1;
  QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, list->width() / 2),
                            Q_ARG(qreal, content_y + 1));
  if (row < 0 && list->property("count").toInt() > 0) {
    auto* header = list->property("headerItem").value<QQuickItem*>();
    if (header && content_y < header->y() + header->height()) row = 0;
  }
  if (row < 0) return place;
  QQuickItem* item = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
  if (!item) return place;
  place.row = row;
  place.offset = content_y - item->y();
  return place;
}

ListPlaceReport::ListPlaceReport(QQuickItem* list, std::function<void(ListPlace, bool)> report, QObject* parent)
    : QObject(parent), list_(list), report_(std::move(report)) {
  later_.setSingleShot(true);
  later_.setInterval(0);
  connect(&later_, &QTimer::timeout, this, &ListPlaceReport::report_now);
  // The list's own handler runs first (it decides whether the list still follows its newest row).
  connect(list, SIGNAL(contentYChanged()), this, SLOT(scrolled()));
}

void ListPlaceReport::scrolled() {
  // The list's own moves while it takes a place report that place when they are done.
  if (list_ && !list_->property("positioning").toBool()) later_.start();
}

void ListPlaceReport::report_now() {
  if (!list_) return;
  const ListPlace place = this->place();
  list_->setProperty("lastRow", place.row);
  list_->setProperty("lastOffset", place.offset);
  if (place.row >= 0) report_(place, list_->property("followNewest").toBool());
}

}  // namespace tovren::ui
