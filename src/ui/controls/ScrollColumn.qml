import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A column that takes the remaining space and scrolls its one content view, 1.5 rem inside unless
// the view sets its own padding. The content sizes itself to the slot's width.
Flickable {
    id: column
    default property alias content: slot.data
    property real padding: Theme.rem * 1.5
    contentWidth: width
    contentHeight: slot.childrenRect.height + padding * 2
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: column.contentHeight > column.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
    Item {
        id: slot
        x: column.padding
        y: column.padding
        width: column.width - column.padding * 2
        height: childrenRect.height
    }
}
