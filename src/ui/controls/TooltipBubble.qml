import QtQuick
import QtQuick.Controls
import Tovren

// The small dark bubble an icon button shows while the pointer rests on it: centred 8 pixels above
// or below the button and kept 8 pixels inside the window. Its element id is "button-tooltip-"
// followed by the button's id.
ToolTip {
    id: bubble
    property bool above: false
    property string idName: parent ? parent.objectName : ""
    margins: 8
    delay: 500
    padding: 0
    topPadding: 8
    bottomPadding: 8
    leftPadding: 12
    rightPadding: 12
    y: above ? -implicitHeight - 8 : parent.height + 8
    x: (parent.width - implicitWidth) / 2
    contentItem: Text {
        text: bubble.text
        color: Theme.strongText
        font.pixelSize: Theme.rem * 0.875
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
    background: Rectangle {
        objectName: bubble.idName.length > 0 ? "button-tooltip-" + bubble.idName : ""
        radius: Theme.rem * 0.375
        color: Theme.tooltipBackground
        border.width: 1
        border.color: Theme.tooltipBorder
    }
}
