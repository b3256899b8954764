import QtQuick
import QtQuick.Controls
import Tovren

// The message list of the open conversation, newest at the bottom.
ListView {
    id: list
    required property QtObject view
    objectName: "timeline"
    clip: true
    model: view.messages
    spacing: 0
    boundsBehavior: Flickable.StopAtBounds
    verticalLayoutDirection: ListView.TopToBottom
    header: Item {
        width: list.width
        height: intro.visible ? intro.implicitHeight + 32 : 0
        RoomIntro {
            id: intro
            x: 16
            y: 24
            view: list.view
        }
    }
    // Rows are made for what the list shows only: opening a room makes a screenful at once, and
    // scrolling makes the few that come into view.
    cacheBuffer: 0
    delegate: MessageRow { width: ListView.view.width }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    // The list follows its newest row while it is there; otherwise the rows on screen stay put,
    // also when older rows come in above them.
    property bool followNewest: true
    property bool positioning: false

    function toNewest() {
        positioning = true
        positionViewAtEnd()
        positioning = false
        followNewest = true
        reportPlace()
    }
    // The top row and how far it is scrolled off; a header above the first row gives a negative offset.
    function topPlace() {
        var row = indexAt(width / 2, contentY + 1)
        if (row < 0 && count > 0 && headerItem && contentY < headerItem.y + headerItem.height) row = 0
        if (row < 0) return null
        var item = itemAtIndex(row)
        return item ? { row: row, offset: contentY - item.y } : null
    }
    property var lastPlace: null
    function reportPlace() {
        var place = topPlace()
        lastPlace = place
        if (place) view.reportScroll(view.roomId, place.row, place.offset, followNewest)
    }
    function takePlace(newest, row, offset) {
        if (newest || row >= count) { toNewest(); return }
        followNewest = false
        positioning = true
        positionViewAtIndex(row, ListView.Beginning)
        var item = itemAtIndex(row)
        if (item) contentY = Math.max(originY, item.y + offset)
        positioning = false
        followNewest = atYEnd
        reportPlace()
    }
    // Scrolled up to the first loaded message by the user: the page before it.
    function askForOlder() {
        var place = topPlace()
        if (view.hasOlder && !view.loadingOlder && place && place.row === 0) view.loadOlder()
    }
    Component.onCompleted: Qt.callLater(toNewest)
    // Still following when the call comes: a place taken meanwhile stays.
    function followRows() { if (followNewest) toNewest() }
    onCountChanged: if (followNewest && !positioning) Qt.callLater(followRows)
    onContentYChanged: {
        if (positioning) return
        followNewest = atYEnd
        Qt.callLater(reportPlace)
    }
    onMovementEnded: askForOlder()
    // Sees the wheel turned upwards (also when the rows fit and nothing moves) and hands it on.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            if (wheel.angleDelta.y > 0 || wheel.pixelDelta.y > 0) Qt.callLater(list.askForOlder)
            wheel.accepted = false
        }
    }
    Connections {
        target: list.view
        function onResetScroll() { Qt.callLater(list.toNewest) }
        // Older rows above: the row at the top stays where it is.
        function onRowsAddedAbove(added) {
            if (list.followNewest || !list.lastPlace) return
            list.takePlace(false, list.lastPlace.row + added, list.lastPlace.offset)
        }
        // The rows of the request come in before it is taken; until then they do not pull the list down.
        function onScrollRequested(newest, row, offset) {
            list.followNewest = newest
            Qt.callLater(list.takePlace, newest, row, offset)
        }
        // Rows held back for a frame: drawn first at their place, never at the oldest row.
        function onRowsLanded(newest, row, offset) {
            list.followNewest = newest
            list.takePlace(newest, row, offset)
        }
    }
}
