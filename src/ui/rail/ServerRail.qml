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
                markerId: "home"
                unread: rail.view.homeUnread
                badgeId: "home-badge"
                badgeCount: rail.view.homeHighlights
                onClicked: rail.view.selectScope("home")
                onBadgeClicked: rail.view.openMentions()
            }
            RailIconButton {
                objectName: "direct-activity"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "user"
                label: "Direct messages"
                selected: rail.view.directActive
                markerId: "direct"
                unread: rail.view.directUnread
                badgeId: "direct-badge"
                badgeCount: rail.view.directHighlights
                onClicked: rail.view.selectScope("direct")
                onBadgeClicked: rail.view.selectScope("direct")
            }
            Repeater {
                model: rail.view.directItems
                delegate: RailAvatar {
                    required property string roomId
                    required property string elementId
                    required property string name
                    required property var avatar
                    required property real badgeCount
                    required property bool selected
                    objectName: elementId
                    label: name
                    picture: avatar
                    isCurrent: selected
                    showUnread: true
                    badgeId: "dm-badge-" + roomId
                    alwaysBadge: true
                    badge: badgeCount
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
                    required property real highlights
                    required property bool unread
                    required property bool current
                    required property bool callActive
                    objectName: elementId
                    label: name
                    picture: avatar
                    badgeId: "space-badge-" + roomId
                    badge: highlights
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
                label: "Create or join a community"
                markerId: "add-space"
                enabled: rail.view.addSpaceEnabled
                unavailable: rail.view.addSpaceTooltip
            }
            RailIconButton {
                objectName: "discover-activity"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "discover"
                label: "Discover communities"
                selected: rail.view.discoverActive
                markerId: "discover"
                onClicked: rail.view.openRoomDirectory()
            }
        }
    }
}
