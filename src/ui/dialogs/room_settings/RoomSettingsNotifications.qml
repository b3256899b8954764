pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The Notifications page: the room's notification level, the same choice as the sidebar's
// notification menu ("Saving…" while a change is stored, and the last failure).
ColumnLayout {
    id: page
    required property RoomSettingsView view
    spacing: Theme.rem * 0.75
    readonly property color primary: Theme.text
    readonly property color muted: Theme.mutedText

    Text {
        text: "Notifications"
        color: page.primary
        font.pixelSize: Theme.rem * 1.5
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    Repeater {
        model: page.view.notificationModes
        delegate: AbstractButton {
            id: option
            required property levelChoiceItem modelData
            required property int index
            objectName: "room-settings-" + modelData.id
            Layout.fillWidth: true
            implicitHeight: Math.max(Theme.controlHeightXl, labels.implicitHeight + Theme.spacingL)
            enabled: !page.view.notificationSaving
            opacity: enabled ? 1 : 0.5
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.label
            Accessible.checked: modelData.selected
            readonly property bool selected: modelData.selected
            onClicked: page.view.chooseNotificationMode(index)
            background: Rectangle {
                radius: Theme.rem * 0.25
                color: option.hovered ? Theme.highlightBackground : "transparent"
                border.width: option.visualFocus ? Theme.focusRingWidth : 0
                border.color: Theme.accent
            }
            // The label on the left and the round mark at the right edge, on every row alike.
            contentItem: contentRow
            Item {
                id: contentRow
                implicitHeight: labels.implicitHeight
                ColumnLayout {
                    id: labels
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spacingM
                    anchors.right: mark.left
                    anchors.rightMargin: Theme.spacingM
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    Text {
                        text: option.modelData.label
                        color: page.primary
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    Text {
                        visible: option.modelData.detail.length > 0
                        text: option.modelData.detail
                        color: page.muted
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                }
                Rectangle {
                    id: mark
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacingM
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.iconSize
                    height: Theme.iconSize
                    radius: Theme.radiusXl
                    border.width: Theme.borderWidth
                    border.color: option.selected ? Theme.accent : page.muted
                    color: option.selected ? Theme.accent : "transparent"
                }
            }
        }
    }
    Text {
        objectName: "room-settings-notification-saving"
        visible: page.view.notificationSaving
        text: "Saving\u2026"
        color: page.muted
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "room-settings-notification-error"
        visible: page.view.notificationError.length > 0
        Layout.fillWidth: true
        text: page.view.notificationError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.dangerBright
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
}
