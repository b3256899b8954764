// One entry of an option picker's menu as QML draws it: its label, whether it carries the check
// mark, and (for the pickers that hand back a value rather than a position) the value it applies.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/pickers/option_menus.h"

namespace tovren::ui {

struct MenuEntryItem {
  Q_GADGET
  QML_VALUE_TYPE(menuEntryItem)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(bool checked MEMBER checked CONSTANT)
  Q_PROPERTY(QString value MEMBER value CONSTANT)
 public:
  QString label;
  bool checked = false;
  QString value;

  bool operator==(const MenuEntryItem&) const = default;
};

// A menu's entries for a picker that reports the chosen position.
template <class Value>
QVariantList menu_entry_items(const std::vector<pickers::MenuEntry<Value>>& entries) {
  QVariantList items;
  for (const auto& e : entries) items.push_back(QVariant::fromValue(MenuEntryItem{QString::fromStdString(e.label), e.checked, {}}));
  return items;
}

}  // namespace tovren::ui
