import QtQuick
import Tovren

// A fixed item of the rail (home, direct messages, discover, add-space): its square button in a
// full-width box, the marker pill whose flags come from the snapshot, and the badge. Entering and
// leaving the button reports the hover, so the rail's floating label follows the pointer.
Item {
    id: item
    property string buttonId: ""
    property string iconName: ""
    property string label: ""
    property string railLabel: ""  // the rail's floating label while the pointer is on it
    property real tooltipY: 0
    property string unavailable: ""
    property bool selected: false
    property bool unread: false
    property bool hovered: false
    property string markerId: ""
    property string badgeId: ""
    property real badgeCount: 0
    signal clicked()
    signal badgeClicked()
    signal hoverChanged(bool inside)
    width: parent ? parent.width : Theme.railWidth
    height: Theme.controlHeightL

    RailMarker {
        x: 0
        itemId: item.markerId
        selected: item.selected
        unread: item.unread
        hovered: item.hovered
    }
    RailIconButton {
        id: button
        objectName: item.buttonId
        anchors.centerIn: parent
        iconName: item.iconName
        label: item.label
        unavailable: item.unavailable
        selected: item.selected
        onHoveredChanged: item.hoverChanged(hovered)
        onClicked: item.clicked()
    }
    UnreadBadge {
        objectName: item.badgeId
        visible: item.badgeId.length > 0 && item.badgeCount > 0
        count: item.badgeCount
        anchors.right: button.right
        anchors.rightMargin: -Theme.spacingSPlus
        anchors.bottom: button.bottom
        anchors.bottomMargin: -Theme.spacingXxs
        // Takes the press, so it never reaches the button under it.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: item.badgeClicked()
        }
    }
}
