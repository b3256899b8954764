// The sidebar's row items kept in row order among their siblings. The order of an item's children
// is the keyboard's tab order, and a list view makes its row items in the order it needs them (a
// row made while scrolling up, or a row inserted, would otherwise take the focus last).
#pragma once

class QQuickItem;

namespace tovren::ui::sidebar {

// Restacks the children of `content` that carry a row `index` in that order, the first row first.
void stack_rows_in_order(QQuickItem* content);

}  // namespace tovren::ui::sidebar
