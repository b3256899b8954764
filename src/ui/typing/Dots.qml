pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// Three pulsing dots: someone is typing. The pulse redraws at most 24 times a second.
Item {
    id: dots
    property bool compact: false
    readonly property dotsLookItem look: UiRules.dotsLook(compact, Theme.highContrast)
    // The place in the cycle, from the application-wide clock: every indicator on screen pulses in
    // step, and one shown later joins the wave where it is. Still at the cycle's start while motion
    // is reduced.
    property real progress: Theme.reduceMotion ? 0 : UiRules.dotsCycle()
    implicitWidth: look.width
    implicitHeight: look.height
    width: implicitWidth
    height: implicitHeight

    // 24 frames a second.
    Timer {
        interval: 42
        repeat: true
        running: dots.visible && !Theme.reduceMotion
        onTriggered: dots.progress = UiRules.dotsCycle()
        onRunningChanged: dots.progress = running ? UiRules.dotsCycle() : 0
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
