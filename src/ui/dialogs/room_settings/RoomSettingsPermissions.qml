import QtQuick
import QtQuick.Layouts
import Tovren

// The Permissions page: the room's seven levels, shown or (after "Edit") edited and saved.
ColumnLayout {
    id: permissions
    required property QtObject view
    spacing: Theme.rem * 0.75
    readonly property color primary: Theme.highContrast ? "#ffffff" : "#dbdee1"
    readonly property color muted: Theme.highContrast ? "#d5d5d5" : "#949ba4"

    Text {
        text: "Permissions"
        color: permissions.primary
        font.pixelSize: Theme.rem * 1.5
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    Repeater {
        model: permissions.view.permissionRows
        delegate: Rectangle {
            id: levelRow
            required property var modelData
            Layout.fillWidth: true
            implicitHeight: 44
            color: "transparent"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.highContrast ? "#9a9a9a" : "#25262a" }
            RowLayout {
                anchors.fill: parent
                spacing: Theme.rem * 0.75
                Text {
                    Layout.fillWidth: true
                    text: levelRow.modelData.label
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
                    Layout.preferredWidth: 80
                    implicitWidth: 80
                    input: permissions.view.levelInput(levelRow.modelData.input)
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
        color: "#ff8b8e"
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    RowLayout {
        spacing: Theme.rem * 0.5
        SettingsAccentButton {
            visible: !permissions.view.permissionsEditing
            label: "Edit"
            control: permissions.view.permissionsEdit
            onClicked: permissions.view.editPermissionLevels()
        }
        SettingsAccentButton {
            visible: permissions.view.permissionsEditing
            label: "Save levels"
            control: permissions.view.permissionsEdit
            onClicked: permissions.view.savePermissionLevels()
        }
        TextButton {
            visible: permissions.view.permissionsEditing
            objectName: "room-settings-permissions-cancel"
            text: "Cancel"
            onClicked: permissions.view.cancelPermissionLevels()
        }
    }
}
