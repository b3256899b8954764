// What the accessibility tree (AT-SPI reads it) gets from the window's controls beyond Qt Quick's
// own nodes, made once for every control rather than in each QML file:
// - a button of any kind (every AbstractButton: buttons, menu items, check boxes, tabs) is a node of
//   its own (ButtonAccessible) that offers Press once and acts on it as on a click: toggled when
//   checkable, then clicked, so its own onClicked and onToggled handlers run; a disabled one does
//   nothing. A button therefore needs no Accessible.onPressAction of its own (it would not run).
// - a text input (TextField, TextInput, TextArea, TextEdit) is an editable text node
//   (TextFieldAccessible): its text readable and editable, a masked one's text never given out.
#pragma once

#include <QRect>

class QAccessibleInterface;
class QObject;
class QQuickItem;

namespace tovren::ui::accessibility {

// Installs the accessibility factory that does the above; once per process, before the first window.
void install_control_accessibility();

// The Accessible attached object of `item` (the QML `Accessible.*` properties); none when the item
// has never had one.
QObject* accessible_attached(const QObject* item);

// What the nodes above share with Qt Quick's own, for the item they stand for: the node above it
// (the nearest item above that has a node, else the window's), its place on the screen and whether
// it is out of sight.
QAccessibleInterface* parent_node(QQuickItem* item);
QRect node_rect(QQuickItem* item);
bool node_invisible(QQuickItem* item);

}  // namespace tovren::ui::accessibility
