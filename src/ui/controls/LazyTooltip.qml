pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// A button's TooltipBubble, made the first time it may show: a bubble is a popup, and making one
// for every button of a view costs that view's first frame, while most buttons are never hovered.
// Its place, look and element id are the bubble's, taken from the item it sits in.
BoundLoader {
    id: lazy
    property string text: ""
    // The bubble's element id where it is not the name of the item this sits in.
    property string idName: ""
    property bool above: false
    property bool shown: false
    anchors.fill: parent
    // Made on the first chance to show; then it stays, as the bubble did.
    active: false
    function makeIfShown() { if (shown && text.length > 0) active = true }
    onShownChanged: makeIfShown()
    onTextChanged: makeIfShown()
    Component.onCompleted: makeIfShown()
    sourceComponent: Item {
        TooltipBubble {
            // The element id follows the button's name only once the bubble is made: a list row
            // handed on renames its buttons, and a name kept before then would be written each time.
            idName: lazy.idName.length > 0 ? lazy.idName : lazy.parent ? lazy.parent.objectName : ""
            text: lazy.text
            above: lazy.above
            // Made hidden, then bound, so that its first showing waits the bubble's delay too.
            visible: false
            Component.onCompleted: visible = Qt.binding(() => lazy.shown && lazy.text.length > 0)
        }
    }
}
