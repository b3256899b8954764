import QtQuick
import Tovren

// The green pill on a typing member's avatar.
Rectangle {
    objectName: "member-typing-badge"
    Accessible.name: "Typing"
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.rightMargin: -5
    anchors.bottomMargin: -2
    width: 27
    height: 16
    radius: 8
    color: Theme.highContrast ? "#000000" : "#151619"
    Rectangle {
        anchors.centerIn: parent
        width: 23
        height: 12
        radius: 6
        color: "#23a559"
        Dots { anchors.centerIn: parent; compact: true }
    }
}
