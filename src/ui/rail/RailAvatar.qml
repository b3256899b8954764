import QtQuick
import QtQuick.Controls
import Tovren

// A space or direct chat in the rail: its picture with the marker, badge and call state.
AbstractButton {
    id: item
    property string label: ""
    property var picture: undefined
    property bool isCurrent: false
    property string badgeText: ""
    property bool showUnread: false
    property bool inCall: false
    signal activated()
    width: 72
    height: 48
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    onClicked: item.activated()

    Rectangle {
        // The marker on the rail's edge: tall for the current item, a dot for unread ones.
        x: -4
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        radius: 4
        height: item.isCurrent ? 40 : (item.hovered ? 20 : (item.showUnread ? 8 : 0))
        color: Theme.text
        Behavior on height { NumberAnimation { duration: Theme.reduceMotion ? 0 : 140 } }
    }
    Avatar {
        id: picture
        anchors.centerIn: parent
        size: 44
        circular: !(item.isCurrent || item.hovered)
        image: item.picture
        name: item.label
    }
    Rectangle {
        visible: item.badgeText.length > 0
        anchors.right: picture.right
        anchors.bottom: picture.bottom
        anchors.rightMargin: -4
        anchors.bottomMargin: -4
        height: 18
        width: Math.max(18, badge.implicitWidth + 10)
        radius: 9
        color: Theme.danger
        border.width: 3
        border.color: Theme.railBackground
        Text {
            id: badge
            anchors.centerIn: parent
            text: item.badgeText
            color: "#ffffff"
            font.pixelSize: 11
            font.weight: Font.Bold
            font.family: Theme.fontFamily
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
