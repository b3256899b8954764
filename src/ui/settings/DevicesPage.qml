pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The account's devices: the security section (verification, then this device with its sign-out,
// then the encryption backup), then the other devices, with a refresh of the list.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidth, parent ? parent.width : Theme.settingsPageWidth)

    RowLayout {
        Layout.fillWidth: true
        SettingsPageTitle { Layout.fillWidth: true; text: "Devices" }
        TextButton {
            objectName: "refresh-devices"
            text: page.view.refreshLabel
            enabled: !page.view.devicesLoading
            onClicked: page.view.refreshDevices()
        }
    }
    Text {
        objectName: "devices-error"
        visible: page.view.devicesError.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: page.view.devicesError
        color: Theme.errorText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    SettingsText { text: "Security"; size: 1.125 }
    DeviceVerificationCard { view: page.view }
    SettingsText { Layout.topMargin: Theme.rem * 0.5; text: "This device"; size: 1.125 }
    DeviceCard {
        device: page.view.thisDevice
        onPressed: page.view.signOut()
    }
    EncryptionBackupCard { Layout.topMargin: Theme.rem * 0.5; view: page.view }
    SettingsText { Layout.topMargin: Theme.rem * 0.5; text: "Other devices"; size: 1.125 }
    Repeater {
        model: page.view.otherDevices
        DeviceCard {
            id: otherCard
            required property deviceItem modelData
            device: modelData
            onPressed: page.view.verifyDevice(modelData.deviceId)
            OtherDeviceControls { view: page.view; deviceId: otherCard.modelData.deviceId }
        }
    }
    SettingsNotice { objectName: "device-action-notice"; text: page.view.deviceActionNotice }
    SettingsText {
        objectName: "no-other-devices"
        visible: page.view.noOtherDevices
        secondary: true
        text: "No other devices found."
    }
}
