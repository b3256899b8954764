import QtQuick
import Tovren

// A person's presence at the lower right corner of their avatar: a dot in the presence's colour
// inside a ring in the colour of what lies behind the avatar, so the dot looks cut out of the
// avatar's edge. Nothing is drawn for an unknown presence.
Rectangle {
    id: dot
    // A `MemberPresence`: 0 online, 1 away, 2 offline, 3 unknown.
    property int presence: 3
    property color behind: Theme.sidebarBackground
    readonly property color colour: Labels.presenceColour(dot.presence)
    visible: dot.colour.a > 0
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.rightMargin: -Theme.presenceDotOutset
    anchors.bottomMargin: -Theme.presenceDotOutset
    width: Theme.presenceRingSize
    height: Theme.presenceRingSize
    radius: width / 2
    color: Labels.markRing(dot.behind, Theme.highContrast)
    Accessible.role: Accessible.StaticText
    Accessible.name: Labels.presenceName(dot.presence)
    Rectangle {
        anchors.centerIn: parent
        width: Theme.presenceDotSize
        height: Theme.presenceDotSize
        radius: width / 2
        color: dot.colour
    }
}
