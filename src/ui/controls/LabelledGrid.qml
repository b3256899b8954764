import QtQuick
import QtQuick.Layouts
import Tovren

// A one-column grid: the label, then one row per text.
GridLayout {
    id: grid
    property string label: ""
    property var texts: []
    columns: 1
    Layout.minimumWidth: 0
    Text {
        Layout.fillWidth: true
        text: grid.label
        wrapMode: Text.Wrap
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
    }
    Repeater {
        model: grid.texts
        Text {
            required property string modelData
            Layout.fillWidth: true
            text: modelData
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
        }
    }
}
