import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The room header: the open room's name and topic, its call, threads, pins and the member-list switch.
Rectangle {
    id: header
    required property RoomHeaderView view
    objectName: "room-header"
    color: Theme.mainBackground
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Theme.hairline; color: Theme.border }
    // Message actions: the pinned-messages panel, over the conversation under the header.
    Popup {
        visible: header.view.pinsOpen
        x: header.width - width - Theme.spacingL
        y: header.height + Theme.spacingXs
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: null
        // Made the first time the panel opens, then kept; the popup takes its size.
        BoundLoader {
            readonly property bool wanted: header.view.pinsOpen
            active: false
            onWantedChanged: if (wanted) active = true
            Component.onCompleted: if (wanted) active = true
            file: "PinnedMessages.qml"
            properties: () => ({ view: Qt.binding(() => header.view) })
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingM
        anchors.rightMargin: Theme.spacingM
        spacing: Theme.spacingM
        // The room's picture, a direct chat's generated avatar, or the icon of the room's kind.
        Item {
            Layout.preferredWidth: Theme.controlHeightS
            Layout.preferredHeight: Theme.controlHeightS
            Avatar {
                objectName: "room-header-avatar"
                anchors.centerIn: parent
                visible: header.view.avatarShown
                image: header.view.avatar
                name: header.view.title
                colourKey: header.view.avatarColourKey
                size: Theme.avatarSizeS
            }
            Icon {
                anchors.centerIn: parent
                visible: !header.view.avatarShown
                name: header.view.voice ? "speaker" : "hash"
                size: Theme.iconSizeL
                color: Theme.mutedText
            }
        }
        // The name and the topic give way, cut short, so that the controls after them (held at
        // their widths) stay whole however long they are and however narrow the header; the name
        // keeps its first characters, the search field narrowing to its icon first.
        HeaderTitleButton {
            id: titleButton
            objectName: "room-details-header"
            // A layout item that does not fill is held at its preferred width.
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(Layout.preferredWidth, Math.ceil(titleStartMetrics.advanceWidth) + leftPadding + rightPadding)
            Layout.preferredWidth: Math.ceil(titleMetrics.advanceWidth) + leftPadding + rightPadding
            Layout.maximumWidth: Layout.preferredWidth
            label: header.view.detailsLabel
            onClicked: header.view.openDetails()
            TextMetrics { id: titleMetrics; font: titleText.font; text: header.view.title }
            TextMetrics { id: titleStartMetrics; font: titleText.font; text: header.view.titleStart }
            Text {
                id: titleText
                objectName: "room-header-title"
                width: Math.min(Math.ceil(titleMetrics.advanceWidth), titleButton.availableWidth)
                elide: Text.ElideRight
                // Chosen by any member: never read as markup.
                textFormat: Text.PlainText
                text: header.view.title
                color: Theme.strongText
                font.pixelSize: Theme.fontSize
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
        }
        Rectangle {
            visible: header.view.topic.length > 0
            width: Theme.hairline
            height: Theme.controlHeightXs
            color: Theme.border
        }
        Text {
            objectName: "room-header-topic"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            // Left no room by a long name, it shows nothing rather than run on under the buttons.
            clip: true
            text: header.view.topic
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeM
            font.family: Theme.fontFamily
        }
        IconButton {
            objectName: "channel-notifications"
            property bool keepsPopupsOpen: true  // the notification popup's opener: a click toggles it
            // A direct chat's notifications are its own; the bell is for the rooms of the list.
            visible: header.view.notificationsShown
            iconName: header.view.notificationsMuted ? "bell-off" : "bell"
            iconSize: Theme.iconSizeControl
            controlLook: true
            active: header.view.notificationsOpen
            onClicked: header.view.toggleChannelNotifications()
        }
        IconButton {
            objectName: "start-call"
            // A voice channel's call starts from its call bar; one call runs at a time.
            visible: header.view.callShown
            iconName: "call"
            iconSize: Theme.iconSizeControl
            controlLook: true
            onClicked: header.view.startCall()
        }
        IconButton {
            objectName: "browse-threads"
            // A voice channel has no messages to hold threads.
            visible: !header.view.voice
            iconName: "threads"
            controlLook: true
            enabled: header.view.threadsEnabled
            unavailable: header.view.threadsTooltip
            active: header.view.threadsOpen
            onClicked: header.view.toggleThreadBrowser()
        }
        IconButton {
            id: pinsButton
            objectName: "open-pinned-messages"
            iconName: "pin"
            iconSize: Theme.iconSizeHeader
            controlLook: true
            enabled: header.view.pinsEnabled
            unavailable: header.view.pinsTooltip
            active: header.view.pinsOpen
            onClicked: header.view.togglePinnedMessages()
            // How many messages the room has pinned, over the icon's top left corner.
            Rectangle {
                objectName: "pin-count-badge"
                visible: header.view.pinnedCount > 0
                readonly property real iconLeft: (pinsButton.width - pinsButton.iconSize) / 2
                readonly property real iconTop: (pinsButton.height - pinsButton.iconSize) / 2
                x: iconLeft - Theme.spacingMPlus
                y: iconTop - Theme.spacingM
                height: Theme.pinBadgeSize
                width: Math.max(Theme.pinBadgeSize, pinCount.implicitWidth + 2 * Theme.spacingTiny)
                radius: height / 2
                color: Theme.accent
                Text {
                    id: pinCount
                    objectName: "pin-count"
                    anchors.centerIn: parent
                    text: header.view.pinnedCount
                    color: Theme.accentText
                    font.pixelSize: Theme.fontSizeXxs
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
        }
        IconButton {
            objectName: "toggle-members"
            iconName: "members"
            controlLook: true
            active: header.view.memberListVisible
            onClicked: header.view.toggleMemberList()
        }
        AbstractButton {
            id: searchField
            objectName: "open-message-search"
            // Widened with the room the header has, up to its full width; a narrow conversation
            // keeps it narrow, down to its icon alone, so that the buttons before it stay whole
            // and the title shows.
            Layout.fillWidth: true
            Layout.minimumWidth: Theme.controlHeight
            Layout.maximumWidth: Theme.headerSearchWidth
            Layout.preferredWidth: Theme.headerSearchMinWidth
            Layout.preferredHeight: Theme.controlHeightS
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: Labels.controlButton(objectName, false)
            onClicked: header.view.toggleMessageSearch()
            background: Rectangle {
                radius: Theme.radiusM
                color: Theme.railBackground
                border.width: searchField.visualFocus ? Theme.focusRingWidth : 0
                border.color: Theme.accent
            }
            LazyTooltip {
                text: searchField.Accessible.name
                shown: searchField.hovered
            }
            leftPadding: Theme.spacingM
            rightPadding: Theme.spacingM
            // "Search" before the icon where both fit; else the icon alone, centred.
            TextMetrics {
                id: searchLabelMetrics
                text: "Search"
                font.pixelSize: Theme.fontSizeSPlus
                font.family: Theme.fontFamily
            }
            readonly property bool labelFits: availableWidth >= searchLabelMetrics.advanceWidth + Theme.spacingS + Theme.iconSizeXs
            contentItem: Item {
                Text {
                    objectName: "open-message-search-label"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    visible: searchField.labelFits
                    text: "Search"
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontSizeSPlus
                    font.family: Theme.fontFamily
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    x: searchField.labelFits ? parent.width - width : (parent.width - width) / 2
                    name: "search"
                    size: Theme.iconSizeXs
                    color: Theme.mutedText
                }
            }
        }
    }
}
