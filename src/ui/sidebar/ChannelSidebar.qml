import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren

// The rooms of the current scope, grouped into text and voice channels.
Rectangle {
    id: sidebar
    required property QtObject view
    color: Theme.sidebarBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            // The scope menu paints over the list below.
            z: 2
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            HeaderTitleButton {
                id: scopeHeader
                objectName: "sidebar-scope-header"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                enabled: sidebar.view.headerOptionsEnabled
                label: sidebar.view.title
                unavailable: sidebar.view.headerOptionsTooltip
                onClicked: sidebar.view.toggleHeaderMenu()
                Text {
                    width: scopeHeader.availableWidth - 16 - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: sidebar.view.title
                    elide: Text.ElideRight
                    color: scopeHeader.textColour
                    font: scopeHeader.font
                }
                Icon {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    name: sidebar.view.headerMenuOpen ? "chevron-up" : "chevron-down"
                    size: 16
                    color: Theme.mutedText
                }
                background: Rectangle {
                    radius: 4
                    color: scopeHeader.hovered || sidebar.view.headerMenuOpen ? "#35373c" : "transparent"
                    border.width: scopeHeader.visualFocus ? 2 : 0
                    border.color: Theme.accent
                }
            }
            SidebarMenu {
                id: scopeMenu
                objectName: "sidebar-scope-menu"
                visible: sidebar.view.headerMenuOpen
                entries: sidebar.view.scopeMenu
                // Its right edge lines up with the chevron's, 36 pixels below the chevron box's top.
                x: scopeHeader.x + scopeHeader.width - scopeHeader.rightPadding - width
                y: scopeHeader.y + (scopeHeader.height - 20) / 2 + 36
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
            Layout.margins: 10
            Layout.preferredHeight: 30
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Find a conversation"
            Accessible.description: sidebar.view.findConversationTooltip
            enabled: sidebar.view.findConversationEnabled
            hoverEnabled: true
            TooltipBubble { text: sidebar.view.findConversationTooltip; visible: find.hovered && text.length > 0 }
            background: Rectangle {
                radius: 6
                color: Theme.railBackground
                border.width: find.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
            contentItem: RowLayout {
                spacing: 6
                Icon { Layout.leftMargin: 8; name: "search"; size: 14; color: Theme.mutedText }
                Text {
                    Layout.fillWidth: true
                    text: "Find a conversation"
                    color: Theme.mutedText
                    font.pixelSize: Theme.smallFontSize
                    font.family: Theme.fontFamily
                }
            }
        }

        // Home's Mentions and Invitations rows.
        SidebarActivityRows {
            view: sidebar.view
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rem * 0.5
            Layout.rightMargin: Theme.rem * 0.5
        }

        // The current space's hierarchy: its first load, or a failed load with Retry.
        Text {
            objectName: "space-hierarchy-loading"
            visible: sidebar.view.hierarchyLoading
            Layout.fillWidth: true
            leftPadding: 16
            text: "Loading channels…"
            color: Theme.mutedText
            font.pixelSize: Theme.smallFontSize
            font.family: Theme.fontFamily
        }
        Rectangle {
            visible: sidebar.view.hierarchyError.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rem * 0.75
            Layout.rightMargin: Theme.rem * 0.75
            Layout.topMargin: Theme.rem * 0.5
            implicitHeight: errorRow.implicitHeight + Theme.rem
            radius: Theme.rem * 0.375
            color: "#3a2022"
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
                    color: "#f2a3a7"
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

        // No text rows in this scope: why, and a failed room-list read with its retry.
        ColumnLayout {
            visible: sidebar.view.textRowsEmpty
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rem
            Layout.rightMargin: Theme.rem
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
                background: Rectangle { radius: Theme.rem * 0.375; color: "#57c7a1" }
                contentItem: Text {
                    text: "Retry room list"
                    color: Theme.highContrast ? "#000000" : "#111214"
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
            }
        }

        ListView {
            id: list
            objectName: "channel-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sidebar.view.rows
            boundsBehavior: Flickable.StopAtBounds
            section.property: "section"
            section.delegate: Text {
                required property string section
                width: ListView.view.width
                height: 36
                leftPadding: 16
                verticalAlignment: Text.AlignBottom
                bottomPadding: 6
                text: section.toUpperCase()
                color: Theme.mutedText
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.6
                font.family: Theme.fontFamily
            }
            delegate: ChannelRowItem {
                width: ListView.view.width
                onActivated: (roomId) => sidebar.view.openRoom(roomId)
                onMenuToggled: (roomId) => sidebar.view.toggleRoomMenu(roomId)
                onMenuChosen: (roomId, entryId) => sidebar.view.chooseRoomMenuEntry(roomId, entryId)
            }
        }
    }
}
