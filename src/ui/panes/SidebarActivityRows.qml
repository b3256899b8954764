import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The Mentions and Invitations rows of the Home sidebar: an icon box, the label and the count;
// the row whose pane the conversation column shows is drawn selected.
ColumnLayout {
    id: rows
    required property SidebarView view
    visible: view.activityRowsShown
    spacing: Theme.rem * 0.25

    component ActivityRow: AbstractButton {
        id: row
        property string iconName: ""
        property string label: ""
        property bool active: false
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + Theme.rem
        focusPolicy: Qt.TabFocus
        hoverEnabled: enabled
        Accessible.role: Accessible.Button
        HoverHandler { cursorShape: row.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
        background: Rectangle {
            radius: Theme.rem * 0.375
            color: row.active ? Theme.activeRowBackground : (row.hovered ? Theme.highlightBackground : "transparent")
            border.width: row.visualFocus ? Theme.focusRingWidth : 0
            border.color: Theme.accent
        }
        contentItem: content
        RowLayout {
            id: content
            spacing: Theme.rem * 0.5
            Rectangle {
                Layout.leftMargin: Theme.rem * 0.5
                implicitWidth: Theme.controlHeightXs
                implicitHeight: Theme.controlHeightXs
                radius: Theme.rem * 0.375
                color: Theme.railBackground
                Icon { anchors.centerIn: parent; name: row.iconName; size: Theme.iconSizeS; color: Theme.text }
            }
            Text {
                Layout.fillWidth: true
                text: row.label
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
    }

    ActivityRow {
        id: mentions
        objectName: "mentions-activity"
        iconName: "mentions"
        label: "Mentions"
        Accessible.name: "Mentions"
        // A screen reader reads a button, not what is drawn in it: the badge's count follows the name.
        Accessible.description: mentionsBadge.visible ? mentionsBadge.text : ""
        active: rows.view.mentionsActive
        enabled: rows.view.mentionsEnabled
        onClicked: rows.view.showMentions()
        UnreadBadge {
            id: mentionsBadge
            objectName: "mentions-activity-badge"
            visible: rows.view.mentionCount > 0
            count: rows.view.mentionCount
            anchors.right: parent.right
            anchors.rightMargin: Theme.rem * 0.5
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ActivityRow {
        id: invites
        objectName: "scope-invites"
        iconName: "inbox"
        label: "Invites"
        Accessible.name: label
        Accessible.description: invitesBadge.visible ? inviteCount.text : ""
        active: rows.view.invitesActive
        onClicked: rows.view.showInvites()
        Rectangle {
            id: invitesBadge
            objectName: "scope-invites-badge"
            visible: rows.view.inviteCount > 0
            anchors.right: parent.right
            anchors.rightMargin: Theme.rem * 0.5
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: inviteCount.implicitWidth + Theme.rem
            implicitHeight: inviteCount.implicitHeight + Theme.spacingXs
            radius: height / 2
            color: Theme.infoBackground
            Text {
                id: inviteCount
                anchors.centerIn: parent
                text: rows.view.inviteCount.toString()
                color: Theme.infoText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
    }
}
