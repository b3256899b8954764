import QtQuick
import Tovren

// Why a sidebar row's open is not available, shown while the pointer is over the row (its disabled
// button takes no hover of its own).
Item {
    id: reason
    required property SidebarRowItem row
    anchors.fill: parent
    HoverHandler { id: rowHover }
    TooltipBubble {
        idName: reason.row.elementId
        text: reason.row.openTooltip
        visible: reason.row.closedReasonShown && rowHover.hovered
    }
}
