import QtQuick
import QtQuick.Controls
import Tovren

// The space rail: home, direct messages with activity, the spaces and the add and discover buttons.
Rectangle {
    id: rail
    required property QtObject view
    color: Theme.railBackground
    implicitWidth: 72

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            y: 12
            width: rail.width
            spacing: 8

            RailIconButton {
                objectName: "home-activity"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "home"
                label: "All conversations"
                selected: rail.view.homeActive
                onClicked: rail.view.selectScope("home")
                UnreadDot { visible: rail.view.homeUnread }
            }
            RailIconButton {
                objectName: "direct-activity"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "user"
                label: "Direct messages"
                selected: rail.view.directActive
                onClicked: rail.view.selectScope("direct")
                UnreadDot { visible: rail.view.directUnread }
            }
            Repeater {
                model: rail.view.directItems
                delegate: RailAvatar {
                    required property string roomId
                    required property string elementId
                    required property string name
                    required property var avatar
                    required property string badge
                    required property bool selected
                    objectName: elementId
                    label: name
                    picture: avatar
                    isCurrent: selected
                    badgeText: badge
                    onActivated: rail.view.openDirectMessage(roomId)
                }
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 2
                radius: 1
                color: Theme.border
            }
            Repeater {
                model: rail.view.spaceItems
                delegate: RailAvatar {
                    required property string roomId
                    required property string elementId
                    required property string name
                    required property var avatar
                    required property string highlights
                    required property bool unread
                    required property bool current
                    required property bool callActive
                    objectName: elementId
                    label: name
                    picture: avatar
                    badgeText: highlights
                    showUnread: unread
                    isCurrent: current
                    inCall: callActive
                    onActivated: rail.view.selectScope(roomId)
                }
            }
            RailIconButton {
                objectName: "add-space"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "add-space"
                label: rail.view.addSpaceEnabled ? "Create or join a community" : rail.view.addSpaceTooltip
                enabled: rail.view.addSpaceEnabled
            }
            RailIconButton {
                objectName: "discover-activity"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "discover"
                label: "Discover communities"
                selected: rail.view.discoverActive
                onClicked: rail.view.openRoomDirectory()
            }
        }
    }

    component UnreadDot: Rectangle {
        anchors.left: parent.left
        anchors.leftMargin: -14
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: Theme.text
    }
}
