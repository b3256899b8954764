import QtQuick
import QtQuick.Layouts
import Tovren

// One of the account's devices: its name, ID, last activity and verification, and its button
// ("Sign out" for this device, "Verify" for the others).
Rectangle {
    id: card
    required property deviceItem device
    property string buttonTooltip: ""
    property bool buttonEnabled: true
    signal pressed()
    // Controls below the card's button (the other devices' rename and sign-out).
    default property alias extra: column.data
    objectName: "device-" + device.deviceId
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    color: Theme.panelBackground
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.spacingXxs
        SettingsText { objectName: card.objectName + "-name"; Layout.fillWidth: true; text: card.device.displayName }
        SettingsText { Layout.fillWidth: true; secondary: true; text: card.device.idLine }
        SettingsText { Layout.fillWidth: true; secondary: true; text: card.device.lastActiveLine }
        Text {
            objectName: card.objectName + "-verification"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: card.device.verified ? "Verified" : "Not verified"
            color: card.device.verified ? Theme.accent : Theme.mutedText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        SettingsActionButton {
            Layout.topMargin: Theme.rem * 0.5
            text: card.device.buttonLabel
            enabled: card.buttonEnabled
            tooltip: card.buttonTooltip
            onClicked: card.pressed()
        }
    }
}
