pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The message search panel beside the conversation: "Search" with its close button, the query
// field, the scope button with its menu, the filter chips and "+ Filter", the count of results
// with the sort button, the notices, then the results from the local index with their matches
// highlighted; a click opens a result in its conversation. The status bar says what the index is
// doing; its "Details" card says what it covers and holds the history buttons. Beside the
// conversation the panel's left edge drags its width; in a wide window the header's toggle lets it
// take the conversation column's place.
Rectangle {
    id: panel
    objectName: "message-search-panel"
    required property SearchView view
    // The window is wide enough to show the panel beside the conversation.
    property bool wide: true
    // Beside the conversation, rather than in its place.
    property bool sideMode: true
    color: Theme.panelBackground
    clip: true
    readonly property color primaryText: Theme.text
    readonly property color mutedText: Theme.mutedText
    readonly property color lineColour: Theme.border
    readonly property color fieldBackground: Theme.inputBackground

    Rectangle {
        anchors.left: parent.left
        width: Theme.hairline
        height: parent.height
        color: panel.lineColour
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingHairline
        spacing: 0

        // Header: the title, the expand toggle (wide windows only) and the close button.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.controlHeightXxl
            Layout.leftMargin: Theme.rem * 0.75
            Layout.rightMargin: Theme.rem * 0.5
            spacing: Theme.spacingM
            Icon { name: "search"; size: Theme.iconSizeM; color: panel.mutedText }
            Text {
                Layout.fillWidth: true
                text: "Search"
                color: panel.primaryText
                font.pixelSize: Theme.rem
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            IconButton {
                objectName: "expand-message-search"
                visible: panel.wide
                label: panel.sideMode ? "Expand search" : "Collapse search"
                iconName: panel.sideMode ? "expand" : "collapse"
                iconSize: Theme.iconSizeM
                iconColor: panel.mutedText
                onClicked: panel.view.toggleFullView()
            }
            IconButton {
                objectName: "close-message-search"
                label: "Close search"
                iconName: "close"
                iconSize: Theme.iconSizeM
                onClicked: panel.view.close()
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Theme.hairline; color: panel.lineColour }

        // The query field and the scope button.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.rem * 0.75
            Layout.bottomMargin: Theme.rem * 0.5
            spacing: Theme.rem * 0.5
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.controlHeightM
                radius: Theme.radiusM
                color: panel.fieldBackground
                border.width: Theme.borderWidth
                border.color: query.activeFocus ? Theme.accent : panel.lineColour
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacingMPlus
                    anchors.rightMargin: Theme.spacingS
                    spacing: Theme.spacingS
                    Icon { name: "search"; size: Theme.iconSizeS; color: panel.mutedText }
                    TextField {
                        id: query
                        objectName: "search-query"
                        Layout.fillWidth: true
                        text: panel.view.query
                        placeholderText: "Search message history"
                        placeholderTextColor: panel.mutedText
                        color: panel.primaryText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                        background: null
                        Accessible.name: "Search message history"
                        onTextEdited: panel.view.setQuery(text)
                        Keys.onUpPressed: event => { event.accepted = panel.view.selectResult(false, panel.wide) }
                        Keys.onDownPressed: event => { event.accepted = panel.view.selectResult(true, panel.wide) }
                        Keys.onReturnPressed: event => { event.accepted = panel.view.openSelected(panel.wide) }
                        Keys.onEnterPressed: event => { event.accepted = panel.view.openSelected(panel.wide) }
                    }
                    // Empties the field, as deleting its text would; the keyboard stays in it.
                    IconButton {
                        objectName: "clear-search-query"
                        visible: query.text.length > 0
                        Layout.preferredWidth: Theme.controlHeightXs
                        Layout.preferredHeight: Theme.controlHeightXs
                        iconName: "close"
                        iconSize: Theme.iconSizeS
                        label: "Clear search"
                        onClicked: {
                            query.clear()
                            panel.view.setQuery("")
                            query.forceActiveFocus()
                        }
                    }
                }
            }
            AbstractButton {
                id: scopeButton
                objectName: "search-scope"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.controlHeight
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: "Change search scope. " + panel.view.scopeLabel
                onClicked: panel.view.toggleScopeMenu()
                background: Rectangle {
                    radius: Theme.radiusM
                    color: panel.fieldBackground
                    border.width: scopeButton.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.accent
                }
                contentItem: RowLayout {
                    spacing: Theme.spacingS
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: Theme.spacingMPlus
                        text: panel.view.scopeLabel
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: panel.primaryText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    Icon { Layout.rightMargin: Theme.spacingM; name: "chevron-down"; size: Theme.iconSizeS; color: panel.mutedText }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.rem * 0.25
                Repeater {
                    model: panel.view.chips
                    Rectangle {
                        id: chip
                        required property searchFilterChipItem modelData
                        radius: height / 2
                        color: panel.fieldBackground
                        height: Theme.searchChipHeight
                        width: chipRow.implicitWidth + Theme.spacingM
                        RowLayout {
                            id: chipRow
                            anchors.verticalCenter: parent.verticalCenter
                            x: Theme.spacingXs
                            spacing: 0
                            Button {
                                objectName: "edit-search-" + chip.modelData.key
                                flat: true
                                text: chip.modelData.text
                                Accessible.name: text
                                font.pixelSize: Theme.rem * 0.75
                                onClicked: panel.view.editFilter(chip.modelData.key)
                            }
                            AbstractButton {
                                objectName: "remove-search-" + chip.modelData.key
                                implicitWidth: Theme.controlHeightXs
                                implicitHeight: Theme.controlHeightXs
                                focusPolicy: Qt.TabFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: "Remove " + chip.modelData.label + " filter"
                                onClicked: panel.view.removeFilter(chip.modelData.key)
                                contentItem: Icon { name: "close"; size: Theme.iconSizeXs; color: panel.mutedText }
                            }
                        }
                    }
                }
                Button {
                    objectName: "add-search-filter"
                    flat: true
                    text: "+ Filter"
                    Accessible.name: text
                    font.pixelSize: Theme.rem * 0.75
                    onClicked: panel.view.toggleFilterMenu()
                }
            }
        }

        // The count of hits.
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Theme.hairline; color: panel.lineColour }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.controlHeightL
            Text {
                objectName: "search-result-count"
                Layout.fillWidth: true
                leftPadding: Theme.rem * 0.75
                verticalAlignment: Text.AlignVCenter
                text: panel.view.toolbarText
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "sort-search-results"
                Layout.rightMargin: Theme.rem * 0.5
                flat: true
                text: panel.view.sortLabel
                Accessible.name: "Sort results: " + text
                font.pixelSize: Theme.rem * 0.75
                onClicked: panel.view.toggleSortMenu()
            }
        }
        RowLayout {
            objectName: "search-storage-notice"
            visible: panel.view.storageNotice.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rem * 0.75
            Layout.rightMargin: Theme.rem * 0.75
            Text {
                objectName: "search-storage-notice-text"
                Layout.fillWidth: true
                text: panel.view.storageNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "retry-search-storage"
                text: "Retry protected storage"
                Accessible.name: text
                enabled: !panel.view.storeJobRunning
                onClicked: panel.view.retryStorage()
            }
        }
        Text {
            objectName: "search-notice"
            visible: panel.view.notice.length > 0
            Layout.fillWidth: true
            leftPadding: Theme.rem * 0.75
            rightPadding: Theme.rem * 0.75
            bottomPadding: Theme.rem * 0.5
            text: panel.view.notice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.failureText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "search-opening"
            visible: panel.view.opening
            Layout.fillWidth: true
            leftPadding: Theme.rem * 0.75
            bottomPadding: Theme.rem * 0.5
            text: "Opening message…"
            color: panel.mutedText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }

        ScrollView {
            id: results
            objectName: "message-search-results"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            contentWidth: availableWidth
            readonly property real scrollToTop: panel.view.scrollToTop
            onScrollToTopChanged: if (contentItem) contentItem.contentY = 0
            ColumnLayout {
                width: results.availableWidth - Theme.rem * 1.5
                x: Theme.rem * 0.75
                spacing: Theme.rem * 0.5
                ColumnLayout {
                    objectName: "search-empty"
                    visible: panel.view.emptyShown
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.searchEmptyTop
                    spacing: Theme.spacingM
                    Icon { Layout.alignment: Qt.AlignHCenter; name: "search"; size: Theme.iconSizeXxl; color: panel.mutedText }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: panel.view.emptyTitle
                        wrapMode: Text.Wrap
                        color: panel.primaryText
                        font.pixelSize: Theme.rem
                        font.family: Theme.fontFamily
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: panel.view.emptyHint
                        wrapMode: Text.Wrap
                        color: panel.mutedText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    Button {
                        objectName: "broaden-message-search"
                        visible: panel.view.broadenShown
                        Layout.alignment: Qt.AlignHCenter
                        flat: true
                        text: "Search all conversations"
                        Accessible.name: text
                        contentItem: Text {
                            text: "Search all conversations"
                            color: Theme.accent
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        onClicked: panel.view.searchEverywhere()
                    }
                }
                // The rows are made anew whenever the results change: they sit in a positioner, not in
                // the layout, which could otherwise lay out a row already let go while it resizes.
                Column {
                    visible: resultRows.count > 0
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    Repeater {
                        id: resultRows
                        model: panel.view.rows
                        delegate: AbstractButton {
                            id: row
                            required property searchResultRowItem modelData
                            required property int index
                            objectName: modelData.elementId
                            width: parent ? parent.width : 0
                            implicitHeight: rowLines.implicitHeight + Theme.rem * 1.5
                            hoverEnabled: true
                            focusPolicy: Qt.TabFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.accessibleLabel
                            onClicked: panel.view.openResult(index)
                            background: Rectangle {
                                radius: Theme.rem * 0.375
                                color: row.modelData.selected || row.hovered ? Theme.highlightBackground : Theme.panelBackground
                                border.width: row.visualFocus ? Theme.focusRingWidth : 0
                                border.color: Theme.accent
                            }
                            contentItem: contentRow
                            RowLayout {
                                id: contentRow
                                spacing: Theme.rem * 0.5
                                // The member's picture, or the tile in the colour the sender has everywhere.
                                Avatar {
                                    objectName: row.modelData.elementId + "-avatar"
                                    Layout.alignment: Qt.AlignTop
                                    Layout.leftMargin: Theme.rem * 0.75
                                    Layout.topMargin: Theme.rem * 0.75
                                    Layout.preferredWidth: Theme.controlHeightS
                                    Layout.preferredHeight: Theme.controlHeightS
                                    size: Theme.controlHeightS
                                    image: row.modelData.avatar
                                    name: row.modelData.senderName
                                    colourKey: row.modelData.sender
                                    initial: row.modelData.initial
                                }
                                ColumnLayout {
                                    id: rowLines
                                    Layout.fillWidth: true
                                    Layout.margins: Theme.rem * 0.75
                                    Layout.leftMargin: 0
                                    spacing: Theme.rem * 0.25
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: Theme.rem * 0.5
                                        Text {
                                            text: row.modelData.senderName
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            // Of the text column's width, taken from the row's own (set by the
                                            // list): the column's follows its contents, which made the layout loop.
                                            Layout.maximumWidth: (row.width - Theme.controlHeightS - Theme.rem * 2) * 0.55
                                            color: panel.primaryText
                                            font.weight: Font.DemiBold
                                            font.pixelSize: Theme.rem * 0.875
                                            font.family: Theme.fontFamily
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: row.modelData.timeText
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: panel.mutedText
                                            font.pixelSize: Theme.rem * 0.75
                                            font.family: Theme.fontFamily
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: row.modelData.roomName
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: panel.mutedText
                                        font.pixelSize: Theme.rem * 0.75
                                        font.family: Theme.fontFamily
                                    }
                                    Text {
                                        objectName: row.modelData.elementId + "-snippet"
                                        // The text without its highlights, and the highlighted parts.
                                        readonly property string plainText: row.modelData.snippet
                                        readonly property var matches: row.modelData.matches
                                        Layout.fillWidth: true
                                        text: row.modelData.snippetHtml
                                        textFormat: Text.RichText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 4
                                        elide: Text.ElideRight
                                        color: panel.primaryText
                                        font.pixelSize: Theme.rem * 0.875
                                        font.family: Theme.fontFamily
                                    }
                                }
                            }
                        }
                    }
                }
                Button {
                    objectName: "more-message-results"
                    visible: panel.view.moreShown
                    Layout.alignment: Qt.AlignHCenter
                    text: panel.view.moreLabel
                    Accessible.name: text
                    onClicked: panel.view.showMore()
                }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Theme.hairline; color: panel.lineColour }
        RowLayout {
            objectName: "search-status-bar"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.controlHeightL
            spacing: Theme.spacingXs
            Text {
                objectName: "search-status"
                Layout.fillWidth: true
                leftPadding: Theme.rem * 0.75
                text: panel.view.statusText
                elide: Text.ElideRight
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "search-coverage"
                Layout.rightMargin: Theme.rem * 0.5
                flat: true
                text: "Details"
                Accessible.name: text
                font.pixelSize: Theme.rem * 0.75
                onClicked: panel.view.toggleHistoryMenu()
            }
        }
    }

    // The splitter at the left edge: dragging left widens the panel.
    MouseArea {
        objectName: "resize-search-sidebar"
        visible: panel.sideMode
        width: Theme.spacingXsPlus
        height: parent.height
        cursorShape: Qt.SizeHorCursor
        onPressed: mouse => panel.view.startResize(mapToItem(null, mouse.x, 0).x)
        onPositionChanged: mouse => {
            if (pressed) panel.view.dragResize(mapToItem(null, mouse.x, 0).x, Window.width)
        }
        onReleased: panel.view.endResize()
    }

    // The menu card: the scope, the filters, the sort order or the index's history.
    Rectangle {
        objectName: "search-filter-popover"
        visible: panel.view.menuOpen
        x: parent.width - width - Theme.spacingL
        y: panel.view.historyMenuOpen ? parent.height - height - Theme.controlHeightXxl : Theme.searchHistoryMenuTop
        width: Math.min(Theme.searchHistoryMenuWidth, parent.width * 0.95)
        height: menuColumn.implicitHeight + Theme.rem * 1.5
        radius: Theme.rem * 0.375
        color: Theme.menuBackground
        border.width: Theme.borderWidth
        border.color: Theme.separator
        MouseArea { anchors.fill: parent }  // presses in the card stay in it
        ColumnLayout {
            id: menuColumn
            anchors.fill: parent
            anchors.margins: Theme.rem * 0.75
            spacing: Theme.rem * 0.5
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: panel.view.scopeMenuOpen ? "Search in"
                        : panel.view.scopePickerOpen ? "Choose channels"
                        : panel.view.filterMenuOpen ? "Add filter"
                        : panel.view.authorMenuOpen ? "From"
                        : panel.view.dateMenuOpen ? "Date"
                        : panel.view.historyMenuOpen ? "Search history" : "Sort results"
                    color: panel.primaryText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Button {
                    objectName: "close-search-filters"
                    text: "Done"
                    Accessible.name: text
                    onClicked: panel.view.closeMenus()
                }
            }
            Button {
                objectName: "search-current-channel"
                visible: panel.view.scopeMenuOpen
                Layout.fillWidth: true
                text: "Current channel"
                Accessible.name: text
                enabled: panel.view.currentChannelEnabled
                onClicked: panel.view.searchCurrentChannel()
            }
            Button {
                objectName: "search-scope-everywhere"
                visible: panel.view.scopeMenuOpen
                Layout.fillWidth: true
                text: "All channels"
                Accessible.name: text
                onClicked: panel.view.searchEverywhere()
            }
            Button {
                objectName: "search-choose-channels"
                visible: panel.view.scopeMenuOpen
                Layout.fillWidth: true
                text: "Choose channels…"
                Accessible.name: text
                onClicked: panel.view.toggleScopePicker()
            }
            TextField {
                objectName: "search-scope-filter"
                visible: panel.view.scopePickerOpen
                Layout.fillWidth: true
                placeholderText: "Find rooms or spaces"
                Accessible.name: placeholderText
                text: panel.view.scopeFilter
                onTextEdited: panel.view.setScopeFilter(text)
            }
            Text {
                visible: panel.view.scopePickerOpen
                Layout.fillWidth: true
                text: "Search any selected room or space. Spaces include nested rooms."
                wrapMode: Text.Wrap
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "search-location-none"
                visible: panel.view.scopePickerOpen && panel.view.scopeOptions.length === 0
                text: "No rooms or spaces found"
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            ListView {
                id: locationList
                objectName: "search-location-options"
                visible: panel.view.scopePickerOpen && count > 0
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Theme.searchLocationListHeight, contentHeight)
                clip: true
                spacing: Theme.rem * 0.25
                boundsBehavior: Flickable.StopAtBounds
                model: panel.view.scopePickerOpen ? panel.view.scopeOptions : []
                ScrollBar.vertical: ScrollBar { policy: locationList.contentHeight > locationList.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                delegate: Rectangle {
                    id: location
                    required property searchScopeOptionItem modelData
                    objectName: modelData.elementId
                    width: ListView.view.width
                    height: locationColumn.implicitHeight + Theme.rem
                    radius: Theme.rem * 0.375
                    color: modelData.chosen ? Theme.highlightBackground : Theme.menuBackground
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.accessibleLabel
                    function accessiblePressAction() { panel.view.toggleScopeEntry(modelData.roomId) }  // Press, offered once
                    Keys.onReturnPressed: panel.view.toggleScopeEntry(modelData.roomId)
                    Keys.onSpacePressed: panel.view.toggleScopeEntry(modelData.roomId)
                    ColumnLayout {
                        id: locationColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: Theme.rem * 0.5
                        spacing: Theme.spacingXxs
                        Text {
                            objectName: location.modelData.elementId + "-title"
                            Layout.fillWidth: true
                            text: location.modelData.title
                            elide: Text.ElideRight
                            color: panel.primaryText
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Text {
                            Layout.fillWidth: true
                            text: location.modelData.roomId
                            elide: Text.ElideRight
                            color: panel.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.view.toggleScopeEntry(location.modelData.roomId)
                    }
                }
            }
            Button {
                objectName: "search-author-filter"
                visible: panel.view.filterMenuOpen
                Layout.fillWidth: true
                flat: true
                text: "From"
                Accessible.name: text
                onClicked: panel.view.toggleAuthorMenu()
            }
            Button {
                objectName: "search-date-filter"
                visible: panel.view.filterMenuOpen
                Layout.fillWidth: true
                flat: true
                text: "Date"
                Accessible.name: text
                onClicked: panel.view.toggleDateMenu()
            }
            Text {
                visible: panel.view.authorMenuOpen
                text: "Name or Matrix user ID"
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            TextField {
                objectName: "search-author"
                visible: panel.view.authorMenuOpen
                Layout.fillWidth: true
                placeholderText: "Name or @user:server"
                Accessible.name: "Name or Matrix user ID"
                text: panel.view.author
                onTextEdited: panel.view.setAuthor(text)
            }
            Text {
                visible: panel.view.dateMenuOpen
                text: "On or after (UTC)"
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            TextField {
                id: onOrAfterField
                objectName: "search-on-or-after"
                visible: panel.view.dateMenuOpen
                Layout.fillWidth: true
                placeholderText: "YYYY-MM-DD"
                Accessible.name: "On or after (UTC)"
                text: panel.view.onOrAfter
                onTextEdited: panel.view.setDates(text, beforeField.text)
            }
            Text {
                visible: panel.view.dateMenuOpen
                text: "Before (UTC, exclusive)"
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            TextField {
                id: beforeField
                objectName: "search-before"
                visible: panel.view.dateMenuOpen
                Layout.fillWidth: true
                placeholderText: "YYYY-MM-DD"
                Accessible.name: "Before (UTC, exclusive)"
                text: panel.view.before
                onTextEdited: panel.view.setDates(onOrAfterField.text, text)
            }
            Button {
                objectName: "search-newest"
                visible: panel.view.sortMenuOpen
                Layout.fillWidth: true
                text: panel.view.oldestFirst ? "Newest" : "Newest (selected)"
                Accessible.name: text
                onClicked: panel.view.sortBy(false)
            }
            Button {
                objectName: "search-oldest"
                visible: panel.view.sortMenuOpen
                Layout.fillWidth: true
                text: panel.view.oldestFirst ? "Oldest (selected)" : "Oldest"
                Accessible.name: text
                onClicked: panel.view.sortBy(true)
            }
            // "Search history": what the index covers and the history buttons.
            Text {
                objectName: "search-coverage-text"
                visible: panel.view.historyMenuOpen
                Layout.fillWidth: true
                text: panel.view.coverageText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: panel.primaryText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "search-locked-messages"
                visible: panel.view.historyMenuOpen && text.length > 0
                Layout.fillWidth: true
                text: panel.view.lockedText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "search-limit-reached"
                visible: panel.view.historyMenuOpen && panel.view.limitReached
                Layout.fillWidth: true
                text: "Index limit reached. Some older messages are excluded."
                wrapMode: Text.Wrap
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "load-older-search-history"
                visible: panel.view.historyMenuOpen
                Layout.fillWidth: true
                text: panel.view.olderRunning ? "Loading older messages…" : "Load older messages"
                Accessible.name: text
                enabled: panel.view.olderEnabled
                onClicked: panel.view.loadOlder()
            }
            Text {
                objectName: "search-older-hint"
                visible: panel.view.historyMenuOpen && !panel.view.olderShown
                Layout.fillWidth: true
                text: "Select one room to load its older messages."
                wrapMode: Text.Wrap
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "refresh-message-search"
                visible: panel.view.historyMenuOpen
                Layout.fillWidth: true
                text: "Refresh downloaded history"
                Accessible.name: text
                enabled: !panel.view.indexingRunning && !panel.view.storeJobRunning
                onClicked: panel.view.refreshHistory()
            }
            Button {
                objectName: "rebuild-search-index"
                visible: panel.view.historyMenuOpen
                Layout.fillWidth: true
                text: "Rebuild index"
                Accessible.name: text
                enabled: !panel.view.storeJobRunning
                onClicked: panel.view.rebuildIndex()
            }
            Button {
                objectName: "stop-search-history"
                visible: panel.view.historyMenuOpen && panel.view.stopShown
                Layout.fillWidth: true
                text: "Stop loading"
                Accessible.name: text
                onClicked: panel.view.stopLoading()
            }
            Text {
                objectName: "search-job-status"
                visible: panel.view.historyMenuOpen && text.length > 0
                Layout.fillWidth: true
                text: panel.view.jobText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: panel.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
    }
}
