pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The server rail: home, direct messages, the new-release button, direct chats with activity, the
// spaces, discover and add-space, and the settings button while nobody is signed in. The floating
// label beside the hovered item comes from the root's rail tooltip.
Rectangle {
    id: rail
    required property ServerRailView view
    color: Theme.tooltipBackground
    implicitWidth: Theme.railWidth

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.bottomMargin: settingsButton.visible ? settingsButton.height + Theme.rem * 0.5 + Theme.spacingM : 0
        contentHeight: column.height + Theme.spacingXxl
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            y: Theme.spacingL
            width: rail.width
            spacing: Theme.spacingM

            RailItem {
                buttonId: "home-activity"
                iconName: "home"
                label: "All conversations"
                railLabel: "Home"
                tooltipY: Theme.spacingL
                markerId: "home"
                selected: rail.view.homeActive
                unread: rail.view.homeUnread
                hovered: rail.view.homeHovered
                badgeId: "home-badge"
                badgeCount: rail.view.homeHighlights
                onClicked: rail.view.selectScope("home")
                onBadgeClicked: rail.view.openMentions()
                onHoverChanged: inside => rail.view.hoverItem("home", railLabel, tooltipY, inside)
            }
            Column {
                width: rail.width
                RailItem {
                    buttonId: "direct-activity"
                    iconName: "user"
                    label: "Direct messages"
                    railLabel: "Direct Messages"
                    tooltipY: Theme.railTooltipTop
                    markerId: "direct"
                    selected: rail.view.directActive
                    unread: rail.view.directUnread
                    hovered: rail.view.directHovered
                    badgeId: "direct-badge"
                    badgeCount: rail.view.directHighlights
                    onClicked: rail.view.selectScope("direct")
                    onBadgeClicked: rail.view.selectScope("direct")
                    onHoverChanged: inside => rail.view.hoverItem("direct", railLabel, tooltipY, inside)
                }
                Item { width: Theme.hairline; height: Theme.spacingM }
                Item {
                    visible: rail.view.updateAvailable
                    width: rail.width
                    height: visible ? Theme.controlHeightXxl : 0
                    AbstractButton {
                        id: release
                        objectName: "new-release"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Theme.controlHeightL
                        height: Theme.controlHeightL
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "New release"
                        onHoveredChanged: rail.view.hoverItem("new-release", "New release", 108, hovered)
                        onClicked: rail.view.openReleasePage()
                        background: Rectangle {
                            radius: Theme.rem * 0.5
                            color: release.hovered ? Theme.accentBright : Theme.accent
                        }
                        contentItem: Item {
                            Icon { anchors.centerIn: parent; name: "download"; size: Theme.iconSizeLPlus; color: Theme.railBackground }
                        }
                    }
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
                        required pointerOn
                        required tooltipY
                        objectName: elementId
                        label: name
                        picture: avatar
                        isCurrent: selected
                        showUnread: true
                        badgeId: "dm-badge-" + roomId
                        alwaysBadge: true
                        badge: badgeCount
                        onActivated: rail.view.openDirectMessage(roomId)
                        onHoverReported: inside => rail.view.hoverItem(elementId, name, tooltipY, inside)
                    }
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Theme.controlHeight
                    height: Theme.hairline
                    color: Theme.fixedDivider
                }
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
                    required ownCall
                    required voiceLabel
                    required voiceTooltip
                    required pointerOn
                    required tooltipY
                    objectName: elementId
                    label: name
                    picture: avatar
                    badgeId: "space-badge-" + roomId
                    badge: highlights
                    showUnread: unread
                    isCurrent: current
                    voiceId: "space-voice-" + roomId
                    onActivated: rail.view.selectScope(roomId)
                    onHoverReported: inside => rail.view.hoverItem(elementId, name, tooltipY, inside)
                }
            }
            RailItem {
                buttonId: "discover-activity"
                iconName: "discover"
                label: "Discover communities"
                railLabel: "Discover"
                tooltipY: rail.view.discoverTooltipY
                markerId: "discover"
                selected: rail.view.discoverActive
                hovered: rail.view.discoverHovered
                onClicked: rail.view.openRoomDirectory()
                onHoverChanged: inside => rail.view.hoverItem("discover", railLabel, tooltipY, inside)
            }
            RailItem {
                buttonId: "add-space"
                iconName: "add-space"
                label: "Create or join a community"
                railLabel: "Add a Space"
                tooltipY: rail.view.discoverTooltipY + Theme.controlHeightXxl
                markerId: "add-space"
                hovered: rail.view.addSpaceHovered
                unavailable: rail.view.addSpaceEnabled ? "" : rail.view.addSpaceTooltip
                onClicked: rail.view.openAddSpaceMenu()
                onHoverChanged: inside => rail.view.hoverItem("add-space", railLabel, tooltipY, inside)
            }
        }
    }
    IconButton {
        id: settingsButton
        objectName: "signed-out-settings"
        visible: rail.view.signedOut
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.rem * 0.5
        width: Theme.controlHeightL
        height: Theme.controlHeightL
        iconName: "settings"
        iconSize: Theme.iconSizeL
        label: "Open settings"
        enabled: rail.view.settingsEnabled
        unavailable: rail.view.settingsTooltip
        onClicked: rail.view.openSettings()
    }
    // The floating label of the hovered item, at the item's top edge in the rail's coordinates.
    Rectangle {
        objectName: "rail-tooltip"
        visible: rail.view.tooltipShown
        x: rail.width + Theme.spacingXs
        y: rail.view.tooltipY - flick.contentY + Theme.spacingXs
        z: 10
        width: tipText.implicitWidth + Theme.spacingXxl
        height: tipText.implicitHeight + Theme.spacingXl
        radius: Theme.rem * 0.375
        color: Theme.tooltipBackground
        border.width: Theme.borderWidth
        border.color: Theme.tooltipBorder
        Text {
            id: tipText
            anchors.centerIn: parent
            text: rail.view.tooltipLabel
            color: Theme.strongText
            font.pixelSize: Theme.rem * 0.875
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
    }
}
