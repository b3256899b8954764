/*
 * Collects the children with a non-negative row index and restacks them only when they are out of
 * order.
 */
#include "ui/sidebar/row_item_order.h"

#include <QQuickItem>

#include <algorithm>
#include <utility>
#include <vector>

namespace tovren::ui::sidebar {

void stack_rows_in_order(QQuickItem* content) {
  if (!content) return;
  std::vector<std::pair<int, QQuickItem*>> rows;
  for (QQuickItem* child : content->childItems()) {
    const QVariant index = child->property("index");
    if (index.isValid() && index.toInt() >= 0) rows.emplace_back(index.toInt(), child);
  }
  auto by_index = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (std::is_sorted(rows.begin(), rows.end(), by_index)) return;
  std::stable_sort(rows.begin(), rows.end(), by_index);
  // Each row goes directly after its predecessor: for children 2, 0, 1, row 1 follows 0, then 2
  // follows 1.
  for (std::size_t i = 1; i < rows.size(); ++i) rows[i].second->stackAfter(rows[i - 1].second);
}

}  // namespace tovren::ui::sidebar
