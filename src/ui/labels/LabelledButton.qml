import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A button whose visible text is also its accessible name: set `label` once, and a screen reader
// announces exactly the words the user sees.
Button {
    id: button
    property string label: ""
    property color labelColour: Theme.text
    property real labelSize: Theme.rem * 0.875
    text: label
    Accessible.role: Accessible.Button
    Accessible.name: label
    contentItem: ControlLabel {
        text: button.label
        color: button.labelColour
        font.pixelSize: button.labelSize
        horizontalAlignment: Text.AlignHCenter
    }
}
