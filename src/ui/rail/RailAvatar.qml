import QtQuick
import QtQuick.Controls
import Tovren

// A space or direct chat in the rail: its picture with the marker, badge and call state.
AbstractButton {
    id: item
    property string label: ""
    property var picture: undefined
    property bool isCurrent: false
    property bool showUnread: false
    property bool inCall: false
    // The badge: its element id, its count, and whether it is drawn for a count of 0 too.
    property string badgeId: ""
    property real badge: 0
    property bool alwaysBadge: false
    signal activated()
    width: 72
    height: 48
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: isCurrent
    onClicked: item.activated()

    RailMarker {
        x: 0
        itemId: item.objectName
        selected: item.isCurrent
        unread: item.showUnread
        hovered: item.hovered
    }
    Avatar {
        id: picture
        anchors.centerIn: parent
        size: 44
        circular: !(item.isCurrent || item.hovered)
        image: item.picture
        name: item.label
    }
    UnreadBadge {
        objectName: item.badgeId
        visible: item.alwaysBadge || item.badge > 0
        count: item.badge
        anchors.right: picture.right
        anchors.bottom: picture.bottom
        anchors.rightMargin: -4
        anchors.bottomMargin: -4
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: item.activated()
        }
    }
    Rectangle {
        visible: item.inCall
        anchors.left: picture.left
        anchors.bottom: picture.bottom
        anchors.leftMargin: -3
        anchors.bottomMargin: -3
        width: 18
        height: 18
        radius: 9
        color: Theme.online
        border.width: 3
        border.color: Theme.railBackground
        Icon { anchors.centerIn: parent; name: "speaker"; size: 10; color: "#ffffff" }
    }
    TooltipBubble { text: item.label; visible: item.hovered }
}
