import QtQuick
import Tovren

// One of the sidebar's row lists, laid out at its full height inside the sidebar's scroll area but
// with items only for the rows that area shows and a margin either side: a space can hold
// thousands of rooms, and making a row's items is the costly part of a frame.
Item {
    id: rowList
    Timer { id: keepRowsInOrderLater; interval: 0; onTriggered: rowList.keepRowsInOrder() }
    // The rows' model and their delegate, a ChannelRowItem without voice participants whose
    // focusEntered and placeChanged reach rowFocused and rowPlaced.
    property alias model: rows.model
    property alias delegate: rows.delegate
    // The scroll area, and this list's top in its content.
    property Flickable area: null
    property real contentTop: 0
    // The sidebar's view, which restacks the items.
    property SidebarView view: null
    // Rows made beyond either edge of the area, so a short scroll or the next Tab finds them made.
    property real margin: 120
    // One of the rows has its room menu open; the menu paints over what follows the list.
    property bool menuOpen: false

    // Every row is one height (a row without voice participants), so the list knows its height
    // without making its rows: as a row lays itself out, its line between the insets (the compact
    // density's are smaller) and 2 below.
    property real rowHeight: Theme.channelRowHeight + 2 * (Theme.compact ? 2 : 6) + Theme.spacingXxs
    // The model's row count, from the view: the list view learns it only when it lays out.
    property int rowCount: 0
    height: rowCount > 0 ? rowCount * (rowHeight + rows.spacing) - rows.spacing : 0
    z: menuOpen ? 2 : 0

    // The room whose row last took the keyboard focus: when its item goes with the scroll, the
    // focus stays with the list and goes back to the row when the row is made again.
    property string focusedRoomId: ""
    property bool refocusing: false

    // A row took the focus: the area shows it whole, so the next Tab finds its row made.
    function rowFocused(item) {
        focusedRoomId = item.roomId
        if (refocusing || !area) return
        const top = item.mapToItem(area.contentItem, 0, 0).y
        if (top < area.contentY) area.contentY = Math.max(0, top)
        else if (top + item.height > area.contentY + area.height)
            area.contentY = Math.min(top + item.height - area.height, Math.max(0, area.contentHeight - area.height))
        // The rows the new stretch shows are made now, before the next key.
        rows.forceLayout()
    }

    // A row was made or moved: the items go back into row order, which is the tab order (the list
    // makes its items in the order it needs them, so one made while scrolling up would come last).
    function rowPlaced(item) {
        keepRowsInOrderLater.start()
        if (item.roomId === focusedRoomId && rows.Window.activeFocusItem === rows) {
            refocusing = true
            item.takeFocus()
            refocusing = false
        }
    }
    function keepRowsInOrder() { if (view) view.keepRowsInOrder(rows.contentItem) }

    ListView {
        id: rows
        // The stretch of the list the area shows, with the margins, inside the list's own extent
        // (a list view keeps its position inside its extent). A list wholly out of view still
        // makes the row nearest the area.
        readonly property real areaTop: rowList.area ? rowList.area.contentY - rowList.contentTop : 0
        readonly property real shownTop: Math.max(0, areaTop - rowList.margin)
        readonly property real shownBottom: Math.min(rowList.height, areaTop + (rowList.area ? rowList.area.height : 0) + rowList.margin)
        readonly property real windowTop: Math.max(0, Math.min(shownTop, rowList.height - 1))
        y: windowTop
        width: rowList.width
        height: Math.max(Theme.hairline, shownBottom - windowTop)
        // Set, not bound: the list moves its origin while it lays out for a new position.
        onWindowTopChanged: placeWindow()
        onOriginYChanged: placeWindowLater.start()
        Timer { id: placeWindowLater; interval: 0; onTriggered: rows.placeWindow() }
        Component.onCompleted: placeWindow()
        function placeWindow() { contentY = originY + windowTop }
        interactive: false
        // The sidebar's own keys and focus decide; the list holds no current row.
        keyNavigationEnabled: false
        currentIndex: -1
        highlightFollowsCurrentItem: false
        cacheBuffer: 0
        spacing: Theme.rem * 0.25
    }
}
