pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// A settings text that keeps the height of the tallest of its alternatives, so the cards below do
// not move when the shown text changes.
Item {
    id: stable
    property string text: ""
    property var alternatives: []
    property bool secondary: true
    Layout.fillWidth: true
    implicitHeight: Math.max(shown.implicitHeight, sizer.tallest)
    SettingsText {
        id: shown
        width: stable.width
        secondary: stable.secondary
        text: stable.text
    }
    Item {
        id: sizer
        visible: false
        property real tallest: {
            let h = 0
            for (let i = 0; i < repeater.count; ++i) h = Math.max(h, repeater.itemAt(i) ? repeater.itemAt(i).implicitHeight : 0)
            return h
        }
        Repeater {
            id: repeater
            model: stable.alternatives
            SettingsText { required property string modelData; width: stable.width; text: modelData }
        }
    }
}
