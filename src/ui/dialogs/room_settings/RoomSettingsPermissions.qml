pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The Permissions page: the room's seven levels, shown or (after "Edit") edited and saved, and the
// levels that single event types need, with the editor of one override at a time.
ColumnLayout {
    id: permissions
    required property RoomSettingsView view
    spacing: Theme.rem * 0.75
    Layout.maximumWidth: Theme.dialogContentWidth
    readonly property color primary: Theme.text
    readonly property color muted: Theme.mutedText
    readonly property color rowBorder: Theme.border

    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: "Permissions"
            color: permissions.primary
            font.pixelSize: Theme.rem * 1.5
            font.weight: Font.Bold
            font.family: Theme.fontFamily
        }
        SettingsAccentButton {
            visible: permissions.view.levelsEditShown
            label: "Edit"
            onClicked: permissions.view.editPermissionLevels()
        }
    }
    Text {
        Layout.fillWidth: true
        text: "Minimum power level required for each action."
        wrapMode: Text.Wrap
        color: permissions.muted
        font.pixelSize: Theme.rem * 0.75
        font.family: Theme.fontFamily
    }
    Repeater {
        model: permissions.view.permissionRows
        delegate: Rectangle {
            id: levelRow
            required property permissionLevelItem modelData
            Layout.fillWidth: true
            implicitHeight: Theme.controlHeightXl
            color: "transparent"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Theme.hairline; color: permissions.rowBorder }
            RowLayout {
                anchors.fill: parent
                spacing: Theme.rem * 0.75
                Text {
                    Layout.fillWidth: true
                    text: levelRow.modelData.label
                    elide: Text.ElideRight
                    color: permissions.primary
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Text {
                    visible: !permissions.view.permissionsEditing
                    objectName: levelRow.modelData.elementId + "-value"
                    text: levelRow.modelData.value
                    color: permissions.muted
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                FormTextField {
                    visible: permissions.view.permissionsEditing
                    objectName: levelRow.modelData.elementId
                    Layout.preferredWidth: Theme.powerLevelFieldWidth
                    implicitWidth: Theme.powerLevelFieldWidth
                    input: levelRow.modelData.input
                    Accessible.name: levelRow.modelData.label
                }
            }
        }
    }
    Text {
        objectName: "room-settings-permissions-error"
        visible: text.length > 0
        Layout.fillWidth: true
        text: permissions.view.permissionsError
        wrapMode: Text.Wrap
        color: Theme.errorText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    RowLayout {
        visible: permissions.view.permissionsEditing
        spacing: Theme.rem * 0.5
        SettingsAccentButton {
            label: "Save"
            onClicked: permissions.view.savePermissionLevels()
        }
        SettingsAccentButton {
            label: "Cancel"
            onClicked: permissions.view.cancelPermissionLevels()
        }
    }

    // Event permissions.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.rem * 1.25
        spacing: Theme.rem * 0.75
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: "Event permissions"
                color: permissions.primary
                font.pixelSize: Theme.rem * 1.125
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            SettingsAccentButton {
                visible: permissions.view.mayEditOverrides
                label: "Add override"
                onClicked: permissions.view.editEventPermission("")
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Override the required power level for an individual action. Members usually have level 0, moderators 50, and admins 100."
            wrapMode: Text.Wrap
            color: permissions.muted
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Repeater {
            model: permissions.view.eventPermissionRows
            delegate: Rectangle {
                id: eventRow
                required property eventPermissionItem modelData
                objectName: "event-permission-" + modelData.eventType
                Layout.fillWidth: true
                implicitHeight: eventLine.implicitHeight + Theme.rem
                color: "transparent"
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Theme.hairline; color: permissions.rowBorder }
                RowLayout {
                    id: eventLine
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.rem * 0.75
                    ColumnLayout {
                        // Takes the free width, never more: a long type is cut, not the value or "Edit".
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredWidth: 1
                        spacing: Theme.rem * 0.25
                        Text {
                            Layout.fillWidth: true
                            text: eventRow.modelData.label
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: permissions.primary
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Text {
                            Layout.fillWidth: true
                            text: eventRow.modelData.eventType
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: permissions.muted
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        spacing: 0
                        Text {
                            objectName: "event-permission-value-" + eventRow.modelData.eventType
                            Layout.alignment: Qt.AlignRight
                            text: eventRow.modelData.value
                            color: permissions.primary
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "event-permission-caption-" + eventRow.modelData.eventType
                            Layout.alignment: Qt.AlignRight
                            text: eventRow.modelData.caption
                            color: permissions.muted
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    TextButton {
                        visible: permissions.view.mayEditOverrides
                        objectName: "edit-event-" + eventRow.modelData.eventType
                        text: "Edit"
                        padding: Theme.rem * 0.25
                        leftPadding: Theme.rem * 0.5
                        rightPadding: Theme.rem * 0.5
                        Accessible.name: "Edit permission for " + eventRow.modelData.eventType
                        onClicked: permissions.view.editEventPermission(eventRow.modelData.eventType)
                    }
                }
            }
        }
        ColumnLayout {
            visible: permissions.view.eventOverrideEditing
            Layout.fillWidth: true
            spacing: Theme.rem * 0.5
            Text {
                text: "Event type"
                color: permissions.primary
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            FormTextField {
                objectName: "event-permission-type"
                implicitWidth: Theme.fieldWidth
                Layout.fillWidth: true
                input: permissions.view.eventTypeInput
                enabled: !permissions.view.eventPermissionSaving
                Accessible.name: "Event type"
            }
            Text {
                text: "Required power level"
                color: permissions.primary
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Item {
                implicitWidth: Theme.fieldWidthS
                implicitHeight: levelField.implicitHeight
                FormTextField {
                    id: levelField
                    objectName: "event-permission-level"
                    implicitWidth: Theme.fieldWidthS
                    width: Theme.fieldWidthS
                    input: permissions.view.eventLevelInput
                    enabled: !permissions.view.eventPermissionSaving
                    Accessible.name: "Required power level"
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.rem * 0.5
                TextButton {
                    objectName: "save-event-permission"
                    highlighted: true
                    text: permissions.view.eventPermissionSaving ? "Saving…" : "Save override"
                    enabled: !permissions.view.eventPermissionSaving && permissions.view.mayManagePermissions
                    onClicked: permissions.view.saveEventPermission()
                }
                TextButton {
                    objectName: "inherit-event-permission"
                    visible: permissions.view.inheritShown
                    text: "Use room default"
                    enabled: !permissions.view.eventPermissionSaving && permissions.view.mayManagePermissions
                    onClicked: permissions.view.inheritEventPermission()
                }
                TextButton {
                    objectName: "cancel-event-permission"
                    text: "Cancel"
                    enabled: !permissions.view.eventPermissionSaving
                    onClicked: permissions.view.cancelEventPermission()
                }
            }
        }
        Text {
            objectName: "event-permission-error"
            visible: text.length > 0
            Layout.fillWidth: true
            text: permissions.view.eventPermissionError
            wrapMode: Text.Wrap
            color: Theme.errorText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "event-permission-notice"
            visible: text.length > 0
            Layout.fillWidth: true
            text: permissions.view.eventPermissionNotice
            wrapMode: Text.Wrap
            color: Theme.accent
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "event-permission-read-only"
            visible: !permissions.view.mayManagePermissions
            Layout.fillWidth: true
            text: "You don't have permission to change this room's permissions."
            wrapMode: Text.Wrap
            color: permissions.muted
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
    }
}
