import QtQuick
import Tovren

// Three pulsing dots: someone is typing. The pulse redraws at most 24 times a second.
Item {
    id: dots
    property bool compact: false
    readonly property real diameter: compact ? 3 : 5
    property real progress: 0
    implicitWidth: compact ? 17 : 26
    implicitHeight: 12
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
        spacing: 3
        Repeater {
            model: 3
            Item {
                required property int index
                width: dots.diameter
                height: dots.diameter
                Rectangle {
                    anchors.centerIn: parent
                    readonly property real scale01: UiRules.dotScale(dots.progress, parent.index)
                    width: dots.diameter * scale01
                    height: width
                    radius: width / 2
                    color: dots.compact ? "#ffffff" : Theme.drawn("#949ba4")
                }
            }
        }
    }
}
