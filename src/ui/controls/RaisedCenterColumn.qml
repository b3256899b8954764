import QtQuick
import Tovren

// Holds its content slightly above the middle: the free height splits 45 to 55.
Item {
    id: column
    default property alias content: slot.data
    anchors.fill: parent
    Item {
        id: slot
        width: childrenRect.width
        height: childrenRect.height
        x: (column.width - width) / 2
        y: Theme.spacingXxl + Math.max(0, column.height - 2 * Theme.spacingXxl - height) * 0.45
    }
}
