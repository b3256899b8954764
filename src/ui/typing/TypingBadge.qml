import QtQuick
import Tovren

// The green pill on a typing member's avatar.
Rectangle {
    id: badge
    readonly property typingBadgeItem look: UiRules.typingBadge(Theme.highContrast)
    objectName: "member-typing-badge"
    Accessible.name: "Typing"
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.rightMargin: look.right
    anchors.bottomMargin: look.bottom
    width: look.width
    height: look.height
    radius: height / 2
    color: look.ring
    Rectangle {
        anchors.centerIn: parent
        width: badge.look.pillWidth
        height: badge.look.pillHeight
        radius: height / 2
        color: badge.look.pill
        Dots { anchors.centerIn: parent; compact: true }
    }
}
