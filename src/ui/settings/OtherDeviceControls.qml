import QtQuick
import QtQuick.Layouts
import Tovren

// Another device's "Rename" and "Sign out", with the name field while it is renamed and the account
// password field while its sign-out waits for it.
ColumnLayout {
    id: controls
    required property SettingsWindowView view
    required property string deviceId
    readonly property bool renaming: view.renamingDevice === deviceId
    readonly property bool askingPassword: view.signingOutDevice === deviceId
    Layout.fillWidth: true
    spacing: Theme.rem * 0.5
    RowLayout {
        visible: !controls.renaming && !controls.askingPassword
        spacing: Theme.rem * 0.5
        SecondaryButton {
            objectName: "button-Rename"
            text: "Rename"
            enabled: !controls.view.deviceActionBusy
            onClicked: controls.view.renameDevice(controls.deviceId)
        }
        SecondaryButton {
            objectName: "button-Sign out"
            text: "Sign out"
            enabled: !controls.view.deviceActionBusy
            onClicked: controls.view.signOutDevice(controls.deviceId)
        }
    }
    RowLayout {
        visible: controls.renaming
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Item {
            Layout.fillWidth: true
            implicitHeight: FormRules.fieldHeight
            FormTextField {
                objectName: "device-name-input"
                input: controls.view.deviceNameInput
                onAccepted: controls.view.saveDeviceName()
            }
        }
        SettingsActionButton {
            text: "Save name"
            enabled: !controls.view.deviceActionBusy
            onClicked: controls.view.saveDeviceName()
        }
        SecondaryButton {
            objectName: "button-Cancel"
            text: "Cancel"
            enabled: !controls.view.deviceActionBusy
            onClicked: controls.view.cancelDeviceAction()
        }
    }
    ColumnLayout {
        visible: controls.askingPassword
        Layout.fillWidth: true
        spacing: Theme.rem * 0.375
        SettingsText { text: "Account password" }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.5
            Item {
                Layout.fillWidth: true
                implicitHeight: FormRules.fieldHeight
                FormTextField {
                    objectName: "device-sign-out-password"
                    input: controls.view.devicePasswordInput
                    masked: true
                    onAccepted: controls.view.confirmDeviceSignOut()
                }
            }
            SettingsActionButton {
                text: "Confirm sign out"
                enabled: !controls.view.deviceActionBusy
                onClicked: controls.view.confirmDeviceSignOut()
            }
            SecondaryButton {
                objectName: "button-Cancel"
                text: "Cancel"
                enabled: !controls.view.deviceActionBusy
                onClicked: controls.view.cancelDeviceAction()
            }
        }
    }
}
