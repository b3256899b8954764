pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The rooms of the current scope, grouped into text and voice channels.
Rectangle {
    id: sidebar
    required property SidebarView view
    color: Theme.sidebarBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.headerHeight
            // The scope menu paints over the list below.
            z: 2
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Theme.hairline; color: Theme.border }
            HeaderTitleButton {
                id: scopeHeader
                objectName: "sidebar-scope-header"
                property bool keepsPopupsOpen: true  // the scope menu's opener
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingM
                anchors.rightMargin: Theme.spacingM
                anchors.topMargin: Theme.spacingS
                anchors.bottomMargin: Theme.spacingS
                enabled: sidebar.view.headerOptionsEnabled
                label: sidebar.view.title
                unavailable: sidebar.view.headerOptionsTooltip
                onClicked: sidebar.view.toggleHeaderMenu()
                Text {
                    width: scopeHeader.availableWidth - Theme.spacingXl - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: sidebar.view.title
                    elide: Text.ElideRight
                    color: scopeHeader.textColour
                    font: scopeHeader.font
                }
                // While the space's hierarchy loads a turning spinner takes the chevron's place.
                Icon {
                    id: chevron
                    objectName: sidebar.view.hierarchyLoading ? "space-channels-loading" : "sidebar-scope-chevron"
                    anchors.verticalCenter: parent.verticalCenter
                    name: sidebar.view.hierarchyLoading ? "loading" : sidebar.view.headerMenuOpen ? "chevron-up" : "chevron-down"
                    size: Theme.iconSizeS
                    color: Theme.mutedText
                    RotationAnimator on rotation {
                        running: sidebar.view.hierarchyLoading && !Theme.reduceMotion
                        from: 0
                        to: 360
                        duration: Theme.spinnerTurnDuration
                        loops: Animation.Infinite
                    }
                    onNameChanged: if (!sidebar.view.hierarchyLoading) rotation = 0
                }
                background: Rectangle {
                    radius: Theme.radiusS
                    color: scopeHeader.hovered || sidebar.view.headerMenuOpen ? Theme.highlightBackground : "transparent"
                    border.width: scopeHeader.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.accent
                }
            }
            SidebarMenu {
                id: scopeMenu
                objectName: "sidebar-scope-menu"
                property bool keepsPopupsOpen: true
                visible: sidebar.view.headerMenuOpen
                // Only the open menu makes its entries: a scope switch remakes none while it is shut.
                entries: sidebar.view.headerMenuOpen ? sidebar.view.scopeMenu : []
                // Its right edge lines up with the chevron's, 36 pixels below the chevron box's top.
                x: scopeHeader.x + scopeHeader.width - scopeHeader.rightPadding - width
                y: scopeHeader.y + (scopeHeader.height - Theme.iconSize) / 2 + Theme.scopeMenuDrop
                onChosen: (entryId) => {
                    if (scopeMenu.holdsFocus) scopeHeader.forceActiveFocus(Qt.OtherFocusReason)
                    sidebar.view.chooseScopeMenuEntry(entryId)
                }
                Connections {
                    target: sidebar.view
                    function onRendered() {
                        if (!sidebar.view.headerMenuOpen && scopeMenu.holdsFocus) {
                            scopeMenu.holdsFocus = false
                            scopeHeader.forceActiveFocus(Qt.OtherFocusReason)
                        }
                    }
                }
            }
        }

        AbstractButton {
            id: find
            objectName: "find-conversation"
            Layout.fillWidth: true
            Layout.margins: Theme.spacingMPlus
            Layout.preferredHeight: Theme.controlHeightSm
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Find a conversation"
            Accessible.description: sidebar.view.findConversationTooltip
            enabled: sidebar.view.findConversationEnabled
            hoverEnabled: true
            LazyTooltip { text: sidebar.view.findConversationTooltip; shown: find.hovered }
            onClicked: sidebar.view.findConversation()
            background: Rectangle {
                radius: Theme.radiusM
                color: Theme.railBackground
                border.width: find.visualFocus ? Theme.focusRingWidth : 0
                border.color: Theme.accent
            }
            contentItem: RowLayout {
                spacing: Theme.spacingS
                Icon { Layout.leftMargin: Theme.spacingM; name: "search"; size: Theme.iconSizeXs; color: Theme.mutedText }
                Text {
                    Layout.fillWidth: true
                    text: "Find a conversation"
                    color: Theme.mutedText
                    font.pixelSize: Theme.smallFontSize
                    font.family: Theme.fontFamily
                }
                // Text only: the shortcut is the window's own binding.
                Text {
                    Layout.rightMargin: Theme.spacingM
                    text: "Ctrl+K"
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
        }

        // Everything below the opener scrolls as one: the quick actions, the hierarchy's state,
        // the text and voice sections, and the room kept free for the user widget.
        Flickable {
            id: scroll
            objectName: "channel-sidebar-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            // The spacer makes a short list exactly fill the area: no bar then.
            ScrollBar.vertical: ScrollBar { policy: scroll.contentHeight > scroll.height + 0.5 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: content
                width: scroll.width
                spacing: Theme.rem * 0.25

                // Home's quick actions and activity rows: made the first time Home shows them, then kept
                // (a start into a space shows none of them).
                BoundLoader {
                    readonly property bool wanted: sidebar.view.quickActions.length > 0
                    visible: wanted
                    width: parent.width
                    active: false
                    onWantedChanged: if (wanted) active = true
                    Component.onCompleted: if (wanted) active = true
                    sourceComponent: Column {
                        id: quickActions
                        objectName: "sidebar-quick-actions"
                        width: parent ? parent.width : 0
                        topPadding: Theme.rem * 0.5
                        leftPadding: Theme.rem * 0.5
                        rightPadding: Theme.rem * 0.5
                        spacing: Theme.rem * 0.25
                        Repeater {
                            model: sidebar.view.quickActions
                            delegate: SidebarActionRow {
                                required property quickActionItem modelData
                                width: quickActions.width - quickActions.leftPadding - quickActions.rightPadding
                                actionId: modelData.actionId
                                glyph: modelData.glyph
                                iconName: modelData.icon
                                label: modelData.label
                                available: modelData.enabled
                                tooltip: modelData.tooltip
                                onChosen: (actionId) => sidebar.view.chooseQuickAction(actionId)
                            }
                        }
                        // Home's Mentions and Invitations rows.
                        SidebarActivityRows {
                            view: sidebar.view
                            width: quickActions.width - quickActions.leftPadding - quickActions.rightPadding
                        }
                    }
                }

                // The current space's hierarchy: its first load, or a failed load with Retry.
                Text {
                    id: hierarchyLoading
                    objectName: "space-hierarchy-loading"
                    visible: sidebar.view.hierarchyLoading
                    width: parent.width
                    leftPadding: Theme.spacingXl
                    text: "Loading channels…"
                    color: Theme.mutedText
                    font.pixelSize: Theme.smallFontSize
                    font.family: Theme.fontFamily
                }
                Item {
                    id: hierarchyErrorBlock
                    visible: sidebar.view.hierarchyError.length > 0
                    width: parent.width
                    height: errorBox.height + Theme.rem * 0.5
                Rectangle {
                    id: errorBox
                    x: Theme.rem * 0.75
                    y: Theme.rem * 0.5
                    width: parent.width - Theme.rem * 1.5
                    height: errorRow.implicitHeight + Theme.rem
                    radius: Theme.rem * 0.375
                    color: Theme.dangerBackground
                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: Theme.rem * 0.5
                        spacing: Theme.rem * 0.5
                        Text {
                            objectName: "space-hierarchy-error"
                            Layout.fillWidth: true
                            text: sidebar.view.hierarchyError
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            color: Theme.dangerText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                        AbstractButton {
                            id: retryHierarchy
                            objectName: "retry-space-hierarchy"
                            focusPolicy: Qt.TabFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: "Retry"
                            onClicked: sidebar.view.retrySpaceHierarchy(sidebar.view.hierarchyRetrySpaceId)
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            contentItem: Text {
                                text: "Retry"
                                color: Theme.text
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
                }

                // The text section: its header, then the scope's rows and the hierarchy's, or why
                // there are none; then the voice section. The list is one focus region (F6).
                FocusScope {
                    id: list
                    objectName: "channel-list"
                    width: parent.width
                    height: rows.implicitHeight
                    activeFocusOnTab: false
                    Column {
                        id: rows
                        width: parent.width
                        spacing: Theme.rem * 0.25
                        SidebarSectionHeader {
                            objectName: "sidebar-text-header"
                            width: parent.width
                            title: sidebar.view.sectionTitle
                        }
                        SidebarRowList {
                            id: textList
                            // As each row lays itself out: its line between the insets, and 2 below.
                            rowHeight: Math.max(Theme.channelRowHeight, sidebar.view.directRows ? Theme.avatarSize : 0)
                                       + 2 * (Theme.compact ? 2 : 6) + Theme.spacingXxs
                            rowCount: sidebar.view.textRowCount
                            view: sidebar.view
                            area: scroll
                            contentTop: list.y + y
                            width: parent.width
                            model: sidebar.view.textRows
                            delegate: ChannelRowItem {
                                width: textList.width
                                onActivated: (roomId) => sidebar.view.openRoom(roomId)
                                onMenuToggled: (roomId) => sidebar.view.toggleRoomMenu(roomId)
                                onMenuChosen: (roomId, entryId) => sidebar.view.chooseRoomMenuEntry(roomId, entryId)
                                onMenuOpenChanged: textList.menuOpen = menuOpen
                                onFocusEntered: (item) => textList.rowFocused(item)
                                onPlaceChanged: (item) => textList.rowPlaced(item)
                            }
                        }
                        SidebarRowList {
                            id: hierarchyTextList
                            rowCount: sidebar.view.hierarchyTextRowCount
                            view: sidebar.view
                            area: scroll
                            contentTop: list.y + y
                            width: parent.width
                            model: sidebar.view.hierarchyTextRows
                            delegate: ChannelRowItem {
                                width: hierarchyTextList.width
                                onActivated: (roomId) => sidebar.view.openHierarchyRoom(roomId)
                                onMenuToggled: (roomId) => sidebar.view.toggleRoomMenu(roomId)
                                onMenuChosen: (roomId, entryId) => sidebar.view.chooseRoomMenuEntry(roomId, entryId)
                                onMenuOpenChanged: hierarchyTextList.menuOpen = menuOpen
                                onFocusEntered: (item) => hierarchyTextList.rowFocused(item)
                                onPlaceChanged: (item) => hierarchyTextList.rowPlaced(item)
                            }
                        }
                        // No text rows in this scope: why, and a failed room-list read with its retry.
                        ColumnLayout {
                            visible: sidebar.view.textRowsEmpty
                            x: Theme.rem
                            width: parent.width - 2 * Theme.rem
                            spacing: Theme.rem * 0.5
                            Text {
                                objectName: "channel-sidebar-empty"
                                Layout.fillWidth: true
                                text: sidebar.view.emptyText
                                wrapMode: Text.Wrap
                                color: Theme.mutedText
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            Text {
                                objectName: "channel-sidebar-room-list-error"
                                visible: sidebar.view.roomListError.length > 0
                                Layout.fillWidth: true
                                text: sidebar.view.roomListError
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.mutedText
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                            AbstractButton {
                                id: retryRooms
                                objectName: "button-Retry room list"
                                visible: sidebar.view.roomListError.length > 0
                                focusPolicy: Qt.TabFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: "Retry room list"
                                onClicked: sidebar.view.retryRoomList()
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                padding: Theme.rem * 0.5
                                background: Rectangle { radius: Theme.rem * 0.375; color: Theme.accent }
                                contentItem: Text {
                                    text: "Retry room list"
                                    color: Theme.railBackground
                                    font.pixelSize: Theme.rem * 0.875
                                    font.family: Theme.fontFamily
                                }
                            }
                        }
                        SidebarSectionHeader {
                            objectName: "sidebar-voice-header"
                            visible: sidebar.view.showVoiceHeader
                            width: parent.width
                            title: "VOICE CHANNELS"
                        }
                        // The joined voice rooms, with their participants under them (rows of
                        // differing heights, and few). Made while the section is near the scroll
                        // area's view, or holds the focus or an open menu: below a space's
                        // thousand text rows it is out of sight, and its rows cost as much to make
                        // as the rows shown. Unmade, it keeps the height its rows take.
                        BoundLoader {
                            id: voiceSection
                            readonly property real contentTop: list.y + y
                            readonly property bool nearView: scroll.contentY - textList.margin < contentTop + rowsExtent
                                                             && contentTop < scroll.contentY + scroll.height + textList.margin
                            property bool menuOpen: false
                            readonly property bool holdsFocus: item !== null && item.activeFocus
                            readonly property int participantsExtent: {
                                let extent = 0
                                for (const n of sidebar.view.voiceParticipantCounts)
                                    if (n > 0) extent += n * 26 + (n - 1) * 2
                                return extent
                            }
                            // As each row lays itself out: its button, its participants, 2 below,
                            // and the column's spacing between rows.
                            readonly property real rowsExtent: {
                                const count = sidebar.view.showVoiceRows ? sidebar.view.voiceParticipantCounts.length : 0
                                if (count === 0) return 0
                                return count * (22 + 2 * (Theme.compact ? 2 : 6) + 2) + participantsExtent + (count - 1) * rows.spacing
                            }
                            width: rows.width
                            height: item ? item.implicitHeight : rowsExtent
                            z: menuOpen ? 2 : 0
                            active: rowsExtent > 0 && (nearView || holdsFocus || menuOpen)
                            sourceComponent: FocusScope {
                                width: voiceSection.width
                                implicitHeight: voiceRows.implicitHeight
                                Column {
                                    id: voiceRows
                                    width: parent.width
                                    spacing: rows.spacing
                                    Repeater {
                                        model: sidebar.view.showVoiceRows ? sidebar.view.voiceRows : null
                                        delegate: VoiceChannelRowItem {
                                            width: voiceRows.width
                                            onActivated: (roomId) => sidebar.view.openRoom(roomId)
                                            onMenuToggled: (roomId) => sidebar.view.toggleRoomMenu(roomId)
                                            onMenuChosen: (roomId, entryId) => sidebar.view.chooseRoomMenuEntry(roomId, entryId)
                                            onMenuOpenChanged: voiceSection.menuOpen = menuOpen
                                        }
                                    }
                                }
                            }
                        }
                        SidebarRowList {
                            id: hierarchyVoiceList
                            rowCount: sidebar.view.showVoiceRows ? sidebar.view.hierarchyVoiceRowCount : 0
                            view: sidebar.view
                            area: scroll
                            contentTop: list.y + y
                            width: parent.width
                            model: sidebar.view.showVoiceRows ? sidebar.view.hierarchyVoiceRows : null
                            delegate: VoiceChannelRowItem {
                                width: hierarchyVoiceList.width
                                onActivated: (roomId) => sidebar.view.openHierarchyRoom(roomId)
                                onFocusEntered: (item) => hierarchyVoiceList.rowFocused(item)
                                onPlaceChanged: (item) => hierarchyVoiceList.rowPlaced(item)
                            }
                        }
                    }
                }
                // Grows to push the reserve to the bottom of a short list.
                Item {
                    width: parent.width
                    height: Math.max(0, scroll.height - y - content.spacing - footerReserve.height)
                }
                // Kept free so the last rows scroll clear of the user widget drawn over this column.
                Item {
                    id: footerReserve
                    objectName: "channel-sidebar-footer-reserve"
                    width: parent.width
                    height: sidebar.view.footerReserve
                }
            }
        }
    }
}
