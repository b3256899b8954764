pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// A sidebar row's room menu: 27 pixels below the top of the row's actions button, flush with its
// right edge, shown while the row's menu is open.
BoundLoader {
    id: roomMenu
    required property SidebarRowItem row
    required property RowButton button
    objectName: "room-" + row.roomId + "-menu"
    // A press here leaves the transient popups open (a press elsewhere closes them).
    property bool keepsPopupsOpen: true
    readonly property bool holdsFocus: item !== null && (item as SidebarMenu).holdsFocus
    visible: row.menuOpen
    x: button.x + button.width - Theme.spacingXs - width
    y: button.y + (button.height - Theme.controlHeightXs) / 2 + Theme.rowMenuDrop
    sourceComponent: SidebarMenu {
        // Only the open menu makes its entries: a list of rows builds no hidden menus.
        entries: roomMenu.row.menuOpen ? roomMenu.row.menu : []
        onChosen: (entryId) => {
            if (roomMenu.holdsFocus) roomMenu.button.forceActiveFocus(Qt.OtherFocusReason)
            roomMenu.row.menuChosen(roomMenu.row.roomId, entryId)
        }
    }
}
