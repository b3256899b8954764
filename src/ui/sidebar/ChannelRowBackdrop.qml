import QtQuick
import Tovren

// The box behind a sidebar row that is selected or under the pointer, with the focus ring of
// keyboard focus; made only while one of these shows. Drawn under the row's line.
Rectangle {
    required property SidebarRowItem row
    required property RowButton button
    z: -1
    width: button.width
    height: button.height
    radius: Theme.radiusM
    color: row.selected ? Theme.selectedBackground : (button.hovered ? Theme.hoverBackground : "transparent")
    border.width: button.visualFocus ? Theme.focusRingWidth : 0
    border.color: Theme.accent
}
