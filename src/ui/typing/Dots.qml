pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// Three pulsing dots: someone is typing. The pulse redraws at most 24 times a second.
Item {
    id: dots
    property bool compact: false
    readonly property dotsLookItem look: UiRules.dotsLook(compact, Theme.highContrast)
    property real progress: 0
    implicitWidth: look.width
    implicitHeight: look.height
    width: implicitWidth
    height: implicitHeight

    Timer {
        interval: 42
        repeat: true
        running: dots.visible && !Theme.reduceMotion
        property double start: Date.now()
        onTriggered: dots.progress = ((Date.now() - start) % 1200) / 1200
    }
    Row {
        anchors.centerIn: parent
        spacing: dots.look.gap
        Repeater {
            model: 3
            Item {
                required property int index
                width: dots.look.diameter
                height: dots.look.diameter
                Rectangle {
                    anchors.centerIn: parent
                    readonly property real scale01: UiRules.dotScale(dots.progress, parent.index)
                    width: dots.look.diameter * scale01
                    height: width
                    radius: width / 2
                    color: dots.look.colour
                }
            }
        }
    }
}
