import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The member panel: its header with the member count and close button, the filter and sort
// pickers, the search and invite fields, and the members in sections (by role and presence, or
// one section), with typing badges and the kick, ban and unban buttons the power levels allow.
Rectangle {
    id: panel
    required property MemberListView view
    color: Theme.sidebarBackground
    implicitWidth: Theme.memberListWidth

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SidePanelHeader {
            title: panel.view.title
            iconName: "members"
            PanelCloseButton {
                objectName: "close-members"
                label: panel.view.closeLabel
                onClicked: panel.view.closePanel()
            }
        }
        Row {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingL
            Layout.topMargin: Theme.spacingM
            spacing: Theme.spacingS
            OptionPicker {
                objectName: "members-filter"
                label: panel.view.filterLabel
                accessibleLabel: panel.view.filterPickerLabel
                entries: panel.view.filterEntries
                onChosen: (index) => {
                    panel.view.chooseFilter(index)
                    list.positionViewAtBeginning()
                }
            }
            OptionPicker {
                objectName: "members-sort"
                label: panel.view.sortLabel
                accessibleLabel: panel.view.sortPickerLabel
                entries: panel.view.sortEntries
                onChosen: (index) => {
                    panel.view.chooseSort(index)
                    list.positionViewAtBeginning()
                }
            }
        }

        FormTextField {
            objectName: "member-search"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingL
            Layout.rightMargin: Theme.spacingL
            Layout.topMargin: Theme.spacingM
            input: panel.view.searchInput
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingL
            Layout.rightMargin: Theme.spacingL
            Layout.topMargin: Theme.spacingS
            spacing: Theme.spacingS
            FormTextField {
                objectName: "member-invite-input"
                Layout.fillWidth: true
                implicitWidth: Theme.fieldWidthS
                input: panel.view.inviteInput
                enabled: panel.view.inviteControl.enabled
                onAccepted: panel.view.invite()
            }
            MemberActionButton {
                objectName: "member-invite"
                Layout.preferredHeight: FormRules.fieldHeight
                label: "Invite"
                control: panel.view.inviteControl
                onClicked: panel.view.invite()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: Theme.spacingXs
            MemberRows {
            id: list
            objectName: "member-list"
            view: panel.view
            ground: panel.color
            anchors.fill: parent
            visible: panel.view.listShown
            clip: true
            model: panel.view.members
            boundsBehavior: Flickable.StopAtBounds
            // Another room's members take the rows the last room's let go: a row is some twenty
            // items (its moderation buttons), and a room switch would make them all anew.
            reuseItems: true
            section.property: "section"
            section.delegate: Item {
                id: heading
                required property string section
                readonly property MemberRows list: ListView.view as MemberRows
                objectName: "member-section"
                width: heading.list ? heading.list.width : 0
                height: section.length > 0 ? Theme.controlHeightMs : 0
                visible: section.length > 0
                Row {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: Theme.rem * 0.5
                    anchors.bottomMargin: Theme.rem * 0.25
                    spacing: Theme.rem * 0.5
                    Icon {
                        objectName: "member-section-icon-" + name
                        anchors.verticalCenter: parent.verticalCenter
                        name: heading.list && heading.list.view ? heading.list.view.sectionIcon(heading.section) : ""
                        size: Theme.iconSizeXs
                        color: Theme.mutedText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: heading.section
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.75
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
            delegate: AbstractButton {
                id: member
                readonly property MemberRows rows: ListView.view as MemberRows
                required property string userId
                required property string name
                required property string shownName
                required property string profileLabel
                required property string shownUserId
                required property var avatar
                required property bool online
                required property bool typing
                required property int presence
                required property string roleBadge
                required property bool own
                required property bool banned
                required property controlState kick
                required property controlState ban
                required property controlState unban
                // A row let go waits in the list's pool for the next room's members: hidden and
                // nameless meanwhile, so it neither answers nor reads as the member it showed.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: {
                    pooled = false
                    member.rows.rowLaidOut()
                }
                Component.onCompleted: member.rows.rowLaidOut()
                visible: !pooled
                objectName: pooled ? "" : "member-" + userId
                width: ListView.view.width
                height: Theme.controlHeightXl
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: member.profileLabel
                // What the presence dot shows (a screen reader reads the button, not what is drawn in it).
                Accessible.description: memberPresence.visible ? Labels.presenceName(member.presence) : ""
                // The profile opens beside where the click landed.
                onClicked: {
                    var at = member.mapToItem(null, member.pressX, member.pressY)
                    member.rows.view.openProfile(userId, at.x, at.y)
                }
                background: Rectangle {
                    x: Theme.spacingM
                    width: parent.width - Theme.spacingXl
                    radius: Theme.radiusM
                    color: member.hovered ? Theme.hoverBackground : "transparent"
                }
                contentItem: contentRow
                Item {
                    id: contentRow
                    Item {
                        id: avatarBox
                        x: Theme.spacingXl
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.controlHeight
                        height: Theme.controlHeight
                        Avatar { anchors.fill: parent; size: Theme.avatarSize; image: member.avatar; name: member.name; colourKey: member.userId }
                        // The member's presence while the list shows the joined members; the typing
                        // badge takes its place while they type.
                        PresenceDot {
                            id: memberPresence
                            objectName: member.pooled ? "" : "member-presence-" + member.userId
                            visible: member.rows.view.joinedView && !member.typing && memberPresence.colour.a > 0
                            presence: member.presence
                            behind: member.rows.ground
                        }
                        // Made only while the member types: a badge is a dozen items.
                        BoundLoader {
                            anchors.fill: parent
                            active: member.typing
                            sourceComponent: Item { TypingBadge {} }
                        }
                    }
                    // A name that another member's looks like carries its user id on a line of
                    // its own under it, so a long name cuts neither.
                    Column {
                        id: nameColumn
                        anchors.left: avatarBox.right
                        anchors.leftMargin: Theme.spacingL
                        anchors.right: actions.left
                        anchors.rightMargin: Theme.spacingS
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: member.pooled ? "" : "member-name-" + member.userId
                            width: nameColumn.width
                            text: member.shownName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            // An offline member who is not typing is drawn muted.
                            color: member.presence === MemberListView.Offline && !member.typing ? Theme.mutedText
                                   : (member.hovered ? Theme.strongText : Theme.text)
                            font.pixelSize: Theme.fontSize * 0.95
                            font.weight: Font.Medium
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: member.pooled ? "" : "member-id-" + member.userId
                            visible: member.shownUserId.length > 0
                            width: nameColumn.width
                            text: member.shownUserId
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    Row {
                        id: actions
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.spacingLPlus
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Theme.spacingXs
                        Text {
                            visible: member.roleBadge.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: member.roleBadge
                            color: Theme.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                        MemberActionButton {
                            visible: !member.own && !member.banned
                            objectName: "member-kick-" + member.userId
                            label: "Kick"
                            control: member.kick
                            onClicked: member.rows.view.askKick(member.userId)
                        }
                        MemberActionButton {
                            visible: !member.own && !member.banned
                            objectName: "member-ban-" + member.userId
                            label: "Ban"
                            control: member.ban
                            onClicked: member.rows.view.askBan(member.userId)
                        }
                        MemberActionButton {
                            visible: member.banned
                            objectName: "member-unban-" + member.userId
                            label: "Unban"
                            control: member.unban
                            onClicked: member.rows.view.unban(member.userId)
                        }
                    }
                }
            }
        }
            Column {
                visible: panel.view.status.length > 0
                x: Theme.spacingL
                y: Theme.spacingXxl
                width: parent.width - Theme.spacingXxl
                spacing: Theme.spacingM
                Text {
                    objectName: "member-list-status"
                    width: parent.width
                    text: panel.view.status
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                TextButton {
                    objectName: "retry-banned-members"
                    visible: panel.view.retryShown
                    text: "Retry"
                    onClicked: panel.view.retryBanned()
                }
            }
        }
    }

    // The kick or ban confirmation, over the whole panel.
    Rectangle {
        objectName: "member-moderation-confirm"
        anchors.fill: parent
        visible: panel.view.moderationOpen
        color: Theme.scrim
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        Rectangle {
            width: parent.width - Theme.spacingXxl
            height: confirmColumn.implicitHeight + Theme.spacingXxxl
            anchors.centerIn: parent
            radius: Theme.radiusL
            color: Theme.mainBackground
            border.width: Theme.borderWidth
            border.color: Theme.border
            ColumnLayout {
                id: confirmColumn
                anchors.fill: parent
                anchors.margins: Theme.spacingXl
                spacing: Theme.spacingL
                Text {
                    objectName: "member-moderation-title"
                    text: panel.view.moderationTitle
                    color: Theme.strongText
                    font.weight: Font.Bold
                    font.pixelSize: Theme.rem * 1.0
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "member-moderation-text"
                    Layout.fillWidth: true
                    text: panel.view.moderationText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: Theme.spacingM
                    TextButton {
                        objectName: "member-moderation-cancel"
                        text: "Cancel"
                        onClicked: panel.view.cancelModeration()
                    }
                    TextButton {
                        objectName: "member-moderation-ok"
                        text: "OK"
                        highlighted: true
                        onClicked: panel.view.confirmModeration()
                    }
                }
            }
        }
    }
}
