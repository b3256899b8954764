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
