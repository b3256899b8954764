import QtQuick
import Tovren

// The red pill with a count of unread notifications: a circle up to 9, a pill from 10, "99+" from 100.
Rectangle {
    id: badge
    property real count: 0
    readonly property unreadBadgeItem look: Labels.unreadBadge(count, Theme.highContrast)
    readonly property string text: look.text
    implicitHeight: look.height
    implicitWidth: look.circle ? look.minWidth : Math.max(look.minWidth, label.implicitWidth + 2 * look.padding)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: look.background
    border.width: look.borderWidth
    border.color: look.border
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.look.text
        color: badge.look.textColour
        font.pixelSize: Theme.rem * badge.look.textRem
        font.family: Theme.fontFamily
    }
}
