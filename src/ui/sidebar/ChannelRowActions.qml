import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A sidebar row's actions button, at the right end of the row's line. Not a keyboard stop; the
// context-menu key opens the menu from the focused row.
AbstractButton {
    id: more
    required property ChannelRowItem row
    required property RowButton button
    objectName: "room-" + row.roomId + "-more"
    // A press here leaves the transient popups open (a press elsewhere closes them).
    property bool keepsPopupsOpen: true
    x: row.actionsLeft
    // Centred on a line higher than itself (a direct chat's, with its picture).
    y: row.inset + Math.max(0, (row.lineHeight - height) / 2)
    width: Theme.controlHeightS
    height: Theme.controlHeightXs
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: "Conversation actions"
    onClicked: row.menuToggled(row.roomId)
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    background: Rectangle { radius: Theme.rem * 0.25; color: more.hovered ? Theme.secondaryButton : "transparent" }
    contentItem: Text {
        text: "⋮"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.text
        font.pixelSize: Theme.rem
        font.family: Theme.fontFamily
    }
}
