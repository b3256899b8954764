import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The small dark bubble an icon button shows while the pointer rests on it: centred 8 pixels above
// or below the button and kept 8 pixels inside the window. Its element id is "button-tooltip-"
// followed by the button's id.
ToolTip {
    id: bubble
    property bool above: false
    property string idName: parent ? parent.objectName : ""
    margins: Theme.spacingM
    delay: 500
    padding: 0
    topPadding: Theme.spacingM
    bottomPadding: Theme.spacingM
    leftPadding: Theme.spacingL
    rightPadding: Theme.spacingL
    y: above ? -implicitHeight - Theme.spacingM : parent.height + Theme.spacingM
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
        border.width: Theme.borderWidth
        border.color: Theme.tooltipBorder
    }
}
