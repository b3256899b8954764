import QtQuick
import Tovren

// Holds its one content item 1.5 rem inside its parent, centred across and slightly above the
// middle: the free height splits 45 to 55. The content sizes itself, at most to the column's size.
Item {
    id: column
    readonly property Item placed: children.length > 0 ? children[0] : null
    anchors.fill: parent
    anchors.margins: Theme.rem * 1.5
    Binding {
        target: column.placed
        when: column.placed !== null
        property: "x"
        value: column.placed ? (column.width - column.placed.width) / 2 : 0
    }
    Binding {
        target: column.placed
        when: column.placed !== null
        property: "y"
        value: column.placed ? UiRules.raisedSpaceAbove(column.height, column.placed.height) : 0
    }
}
