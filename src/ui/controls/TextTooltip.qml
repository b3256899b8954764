import QtQuick
import QtQuick.Controls.Basic

// A plain line of text in the component kit's own tooltip while the pointer rests on the item this
// fills: the text alone, with the kit's look, delay and placement. The text is the one the item
// gives at its last drawing.
Item {
    id: tip
    property string text: ""
    anchors.fill: parent
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && tip.text.length > 0
    ToolTip.text: tip.text
}
