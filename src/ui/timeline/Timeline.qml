import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The open conversation: the notice about messages this device cannot read, then the message list,
// newest at the bottom.
Item {
    id: messages
    required property TimelineView view
    objectName: "messages"
    // The colour the conversation is drawn on: the rows stand on it, opaque.
    property color ground: Theme.mainBackground
    // Reactions: the list's emoji picker (the composer's emoji button opens it too).
    property EmojiPickerView emojiPicker: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // A notice about the conversation's history, such as repeated events left out.
        Rectangle {
            objectName: "timeline-notice"
            visible: messages.view.timelineNotice.length > 0
            Layout.fillWidth: true
            Layout.margins: Theme.spacingL
            Layout.bottomMargin: 0
            Layout.preferredHeight: visible ? noticeText.implicitHeight + 2 * Theme.rem * 0.75 : 0
            radius: Theme.rem * 0.375
            color: Theme.historyNoticeBackground
            Text {
                id: noticeText
                objectName: "timeline-notice-text"
                x: Theme.rem * 0.75
                width: parent.width - 2 * x
                anchors.verticalCenter: parent.verticalCenter
                text: messages.view.timelineNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.historyNoticeText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
        // A gap in the conversation's history whose messages are still loading.
        Rectangle {
            objectName: "timeline-gap-mark"
            visible: messages.view.gapNotice.length > 0
            Layout.fillWidth: true
            Layout.margins: Theme.spacingL
            Layout.bottomMargin: 0
            Layout.preferredHeight: visible ? gapText.implicitHeight + 2 * Theme.rem * 0.75 : 0
            radius: Theme.rem * 0.375
            color: Theme.historyNoticeBackground
            Accessible.role: Accessible.StaticText
            Accessible.name: messages.view.gapNotice
            Text {
                id: gapText
                objectName: "timeline-gap-mark-text"
                x: Theme.rem * 0.75
                width: parent.width - 2 * x
                anchors.verticalCenter: parent.verticalCenter
                text: messages.view.gapNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.historyNoticeText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
        // Messages this device cannot read, with the ways to get their keys.
        UndecryptableNotice {
            view: list.view
            Layout.fillWidth: true
            Layout.margins: Theme.spacingL
            Layout.bottomMargin: 0
            Layout.preferredHeight: implicitHeight
        }

        TimelineList {
            id: list
            view: messages.view
            ground: messages.ground
            emojiPicker: messages.emojiPicker
            objectName: "timeline"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.messages
            spacing: 0
            boundsBehavior: Flickable.StopAtBounds
            verticalLayoutDirection: ListView.TopToBottom
            header: Item {
                id: introHeader
                readonly property TimelineList list: ListView.view as TimelineList
                width: list ? list.width : 0
                height: intro.visible ? intro.implicitHeight + Theme.spacingXxxl : 0
                RoomIntro {
                    id: intro
                    x: Theme.spacingXl
                    y: Theme.spacingXxl
                    width: Math.max(0, introHeader.width - 2 * Theme.spacingXl)
                    view: introHeader.list ? introHeader.list.view : null
                }
            }
            // Rows are made for what the list shows only: opening a room makes a screenful at once, and
            // scrolling gives the rows that left the view to the messages that come into it.
            cacheBuffer: 0
            reuseItems: true
            delegate: MessageRow { width: ListView.view.width; ground: (ListView.view as TimelineList).ground }
            // Message actions: the rows take Up and Down themselves (see MessageRow.qml). The keyboard
            // arriving at the list (at its current row, not at a control inside a row such as the
            // inline editor) goes to the newest row while the list follows it, else to the newest
            // row shown when the current one is out of view.
            keyNavigationEnabled: false
            onActiveFocusChanged: if (activeFocus) takeKeyboardRowLater.start()
            Timer { id: toNewestLater; interval: 0; onTriggered: list.toNewest() }
            Timer { id: dropPooledRowsLater; interval: 0; onTriggered: list.dropPooledRows() }
            Timer { id: askForOlderLater; interval: 0; onTriggered: list.askForOlder() }
            Timer { id: takeKeyboardRowLater; interval: 0; onTriggered: list.takeKeyboardRow() }
            function takeKeyboardRow() {
                if (!activeFocus || count === 0 || Window.activeFocusItem !== itemAtIndex(currentIndex)) return
                if (followNewest) {
                    currentIndex = count - 1
                    return
                }
                var top = indexAt(width / 2, contentY + 1)
                var bottom = indexAt(width / 2, contentY + height - 2)
                if (top >= 0 && currentIndex >= top && (bottom < 0 || currentIndex <= bottom)) return
                currentIndex = bottom >= 0 ? bottom : count - 1
            }
            ScrollBar.vertical: ScrollBar { id: scrollBar; objectName: "timeline-scrollbar"; policy: ScrollBar.AsNeeded }

            // The list follows its newest row while it is there; otherwise the rows on screen stay put,
            // also when older rows come in above them.
            property bool followNewest: true
            property bool positioning: false

            function toNewest() {
                // A list the layouts around it have not sized yet would make its rows for nothing,
                // at no width (a letter a line): it goes to its newest row once it has its size.
                if (width <= 0 || height <= 0) {
                    followNewest = true
                    newestWhenSized = true
                    return
                }
                newestWhenSized = false
                positioning = true
                positionViewAtEnd()
                fillAboveJump()
                // Rows laid out at other heights than the list guessed move its end while it gets
                // there: once more, so the newest row is drawn whole.
                if (!atYEnd) {
                    positionViewAtEnd()
                    fillAboveJump()
                }
                positioning = false
                followNewest = true
                reportPlace()
            }
            property bool newestWhenSized: false
            onWidthChanged: if (newestWhenSized && followNewest) toNewest()
            // A list that follows its newest row keeps it in view when the column takes room from it
            // (the typing strip, a banner, the composer growing).
            onHeightChanged: {
                if (newestWhenSized && followNewest) toNewest()
                else if (followNewest && count > 0 && !positioning) toNewestLater.restart()
            }
            // The top row and how far it is scrolled off (row -1: none); a header above the first
            // row gives a negative offset.
            function topPlace() { return view.listTopPlace() }
            // The place last reported (lastRow -1: none), as the view follows it after each scroll
            // step (ListPlaceReport).
            property int lastRow: -1
            property real lastOffset: 0
            function reportPlace() { view.reportListPlace() }
            // Calls put off to after the step that asked for them, once however often asked.
            Timer { id: followLater; interval: 0; onTriggered: list.followRows() }
            // A timer started again by its properties: the handlers that run at every scroll step
            // call no methods, since each call from script makes a script object, and the script
            // heap collects those in pauses of several milliseconds, within a frame.
            function restart(timer: Timer): void {
                timer.running = false
                timer.running = true
            }
            // The script heap collected once the list has been still a moment, rather than in a
            // frame of the next scroll: what the rows made while scrolling is collected then.
            Timer { id: stillLater; interval: 500; onTriggered: gc() }
            // A jump to a row the list had not made (its place guessed from the rows' average height,
            // far off when one row is tens of thousands of pixels high) makes that row alone, and the
            // list makes the rows above it only once the view moves again: with the rows fitting
            // the view, that is never, and the window shows the one row under an empty screen.
            // Moved by a pixel and back, the list makes the rows the view shows.
            // The intro above the first row is where it is drawn only with that row made: above rows the
            // list has not made it stands at the place guessed for them, which puts it in view (and
            // the view's top on it) when the rows made last were short.
            function fillAboveJump(): void {
                if (count < 2 || (headerItem && contentY < headerItem.y + headerItem.height && itemAtIndex(0) !== null)) return
                if (indexAt(width / 2, contentY + 1) >= 0) return
                contentY = contentY + 1
                contentY = contentY - 1
            }
            function takePlace(newest, row, offset) {
                if (newest || row >= count) { toNewest(); return }
                followNewest = false
                positioning = true
                positionViewAtIndex(row, ListView.Beginning)
                fillAboveJump()
                var item = itemAtIndex(row)
                if (item) contentY = Math.max(originY, item.y + offset)
                positioning = false
                followNewest = atYEnd
                reportPlace()
            }
            // The same for rows just handed to the list: it would lay them out from the first one
            // (its rows made for nothing when the place is elsewhere), so it takes them in with no
            // room for rows below its top, and makes only the rows of the place. The layouts around
            // the list settle first: the step that opened the conversation may have changed the
            // list's size (the room's composer, header or member list), and rows made at the size of
            // before would be laid out again in the frame, with rows it then lacks made anew.
            function takeFreshPlace(newest, row, offset) {
                var around = new Array()
                for (var item = list.parent; item; item = item.parent) around.push(item)
                for (var i = around.length - 1; i >= 0; --i) around[i].ensurePolished()
                positioning = true
                displayMarginEnd = -height
                forceLayout()
                displayMarginEnd = 0
                positioning = false
                takePlace(newest, row, offset)
            }
            // Scrolled up to the first loaded message by the user: the page before it.
            function askForOlder() {
                var place = topPlace()
                if (view.hasOlder && !view.loadingOlder && place.row === 0) view.loadOlder()
            }
            Component.onCompleted: {
                view.followList(list)
                toNewestLater.start()
            }
            // Still following when the call comes: a place taken meanwhile stays.
            function followRows(): void { if (followNewest) toNewest() }
            // In a history window the rows paged in below stay below: the list keeps its place.
            onCountChanged: {
                if (followNewest && !positioning && !view.jumpWindow) restart(followLater)
                restart(spareRows)
            }
            // A row that grows after it was laid out (its text, its picture) does not leave the newest row cut off.
            // Taken at once, in the same layout pass: rows just made that settle at their real height
            // (a reaction bar, a reply line) would otherwise be drawn a frame with the newest row cut off.
            // The room intro above the rows changing its height is taken a call later: taking the end
            // inside that change would lay the intro out again within its own height binding.
            // At most eight such follows at once: taking the end makes and lets go of rows whose heights
            // move the end again, and rows of very different heights can keep doing so without end; the
            // rest waits for the next turn of the event loop, so the place settles over turns that
            // answer input. Rows of usual heights settle in one or two.
            property real followedHeaderHeight: 0
            property int followsAtOnce: 0
            Timer { id: followsDone; interval: 0; onTriggered: list.followsAtOnce = 0 }
            onContentHeightChanged: {
                var headerHeight = headerItem ? headerItem.height : 0
                var fromHeader = headerHeight !== followedHeaderHeight
                followedHeaderHeight = headerHeight
                if (!followNewest || positioning || view.jumpWindow || count === 0) return
                if (fromHeader || followsAtOnce >= 8) {
                    restart(followLater)
                    return
                }
                followsAtOnce += 1
                restart(followsDone)
                followRows()
            }
            // Only the user's own scrolling (drag, flick, wheel, scroll bar) leaves the newest row: a
            // place the list changes by itself while it lays out rows of new heights keeps following.
            property double lastWheel: 0
            function scrolledByUser(): bool {
                return moving || dragging || flicking || scrollBar.pressed || Date.now() - lastWheel < 600
            }
            onContentYChanged: {
                restart(spareRows)
                restart(stillLater)
                if (positioning) return
                if (followNewest && !atYEnd && !scrolledByUser()) restart(followLater)
                else followNewest = atYEnd
            }
            onMovementEnded: askForOlder()
            // Rows for a scroll's next step, made once while the list idles. A step makes the rows
            // coming into view before it hands those leaving it to the pool, so with only the rows on
            // screen made, the first step up or down makes a screenful of rows in one frame (and
            // their parts in the frames after it). Made above the view and let go at once, they wait
            // in the pool, where they make their parts ahead like every row. A screen and a half of
            // them: further up, a screen may hold more (shorter) messages than at the newest.
            property bool spareRowsMade: false
            // Another room's messages come in rows made afresh.
            readonly property string shownRoom: view.roomId
            onShownRoomChanged: {
                spareRowsMade = false
                dropPooledRowsLater.start()
            }
            // The rows waiting in the pool still hold the room left (its senders and texts, which
            // the accessibility tree reads): they go once the shown room's rows are laid out.
            function dropPooledRows(): void {
                forceLayout()
                reuseItems = false
                reuseItems = true
            }
            function makeSpareRows() {
                if (spareRowsMade || count === 0 || moving || contentHeight <= height) return
                spareRowsMade = true
                displayMarginBeginning = height * 1.5
                forceLayout()
                displayMarginBeginning = 0
                forceLayout()
            }
            Timer { id: spareRows; interval: 200; onTriggered: list.makeSpareRows() }
            // Sees the wheel turned upwards (also when the rows fit and nothing moves) and hands it on;
            // turned downwards at the end of a history window, it asks for the newer messages.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    list.lastWheel = Date.now()
                    if (wheel.angleDelta.y > 0 || wheel.pixelDelta.y > 0) askForOlderLater.start()
                    else if ((wheel.angleDelta.y < 0 || wheel.pixelDelta.y < 0) && list.view.hasNewer && list.atEnd())
                        list.view.loadNewer()
                    wheel.accepted = false
                }
            }
            // At its end: no rows, scrolled to the bottom, or rows that fit.
            function atEnd() { return count === 0 || atYEnd || contentHeight <= height + 1 }
            // A left-button press anywhere over the list is seen and passed on to what lies under it.
            MouseArea {
                objectName: "timeline-press"
                parent: list
                anchors.fill: parent
                z: 100
                acceptedButtons: Qt.LeftButton
                onPressed: (mouse) => {
                    var place = list.topPlace()
                    list.view.listPressed(list.atEnd(), place.row === 0)
                    mouse.accepted = false
                }
            }
            Connections {
                target: list.view
                function onResetScroll() { toNewestLater.start() }
                // Older rows above: the row at the top stays where it is.
                function onRowsAddedAbove(added) {
                    if (list.followNewest || list.lastRow < 0) return
                    list.takePlace(false, list.lastRow + added, list.lastOffset)
                }
                // The rows of the request are in when it comes: taken at once. Rows made afresh: the
                // list makes the rows of that place only, and the frame after it draws them. Rows it
                // holds already (the same conversation) stay made and drawn where they are: letting
                // them go to make them again would take a row from under a press.
                function onScrollRequested(newest, row, offset, freshRows) {
                    list.followNewest = newest
                    if (freshRows) list.takeFreshPlace(newest, row, offset)
                    else list.takePlace(newest, row, offset)
                }
                // Rows held back for a frame: drawn first at their place, never at the oldest row.
                function onRowsLanded(newest, row, offset) {
                    list.followNewest = newest
                    list.takeFreshPlace(newest, row, offset)
                }
            }

            // The list's own controls, drawn over it (not scrolled with the rows).
            // The first page on its way, nothing shown yet. The spinner is made only while it loads:
            // kept hidden, it goes on fading out, and the window draws frames for it though nothing shows.
            Column {
                objectName: "timeline-loading"
                parent: list
                visible: list.view.firstPageLoading
                anchors.centerIn: parent
                spacing: Theme.spacingL
                BoundLoader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: list.view.firstPageLoading
                    sourceComponent: BusyIndicator {
                        objectName: "timeline-loading-spinner"
                        width: Theme.controlHeightS
                        height: Theme.controlHeightS
                        running: true
                    }
                }
                Text {
                    text: list.view.loadingText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem * 0.875
                    color: Theme.mutedText
                }
            }
            // Scrolled away from the newest message: the way back.
            Button {
                id: jumpToLatest
                objectName: "jump-to-latest"
                parent: list
                visible: list.count > 0 && (!list.followNewest || list.view.jumpWindow)
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Theme.rem * 22 / 16 + Theme.spacingLPlus
                height: Theme.controlHeightMs
                text: "↓  " + list.view.jumpToLatestLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem * 0.875
                font.weight: Font.Medium
                Accessible.name: list.view.jumpToLatestAccessible
                background: Rectangle {
                    radius: height / 2
                    border.width: Theme.borderWidth
                    border.color: Theme.floatingBorder
                    color: jumpToLatest.hovered ? Theme.highlightBackground : Theme.inputBackground
                }
                contentItem: Text {
                    text: jumpToLatest.text
                    font: jumpToLatest.font
                    color: Theme.strongText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: list.view.jumpToLatest()
            }
            // Newer messages of a history window, offered at its end.
            Button {
                id: loadNewer
                objectName: "load-newer-history"
                parent: list
                visible: list.view.hasNewer && list.count > 0 && list.atYEnd
                enabled: !list.view.loadingNewer
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: jumpToLatest.visible ? jumpToLatest.anchors.bottomMargin + jumpToLatest.height + Theme.spacingM : Theme.controlHeightXxxl
                text: list.view.loadNewerLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem * 0.875
                Accessible.name: text
                // The workspace's button colours, so it reads as part of the conversation.
                background: Rectangle {
                    radius: Theme.radiusS
                    border.width: Theme.highContrast ? Theme.borderWidth : 0
                    border.color: Theme.contrastBorder
                    color: Theme.highContrast ? Theme.black : (loadNewer.hovered ? Theme.highlightBackground : Theme.buttonBackground)
                }
                contentItem: Text {
                    text: loadNewer.text
                    font: loadNewer.font
                    color: loadNewer.enabled ? Theme.text : Theme.mutedText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: list.view.loadNewer()
            }
        }
    }
}
