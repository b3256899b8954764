import QtQuick
import QtQuick.Layouts
import Tovren

// "Encryption backup": whether this device is connected to the server-side key backup, the key
// upload, the recovery key or passphrase with its action, the reset, the new recovery key to save,
// and the result line.
Rectangle {
    id: card
    required property SettingsWindowView view
    readonly property securitySection security: view.security
    objectName: "encryption-backup-card"
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    color: "transparent"
    border.width: Theme.borderWidth
    border.color: Theme.border
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem * 0.5
        RowLayout {
            Layout.fillWidth: true
            SettingsText { Layout.fillWidth: true; text: "Encryption backup"; size: 1; font.weight: Font.DemiBold }
            Text {
                objectName: "backup-status"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: card.security.backupLabel
                color: card.security.backupLabelGreen ? Theme.accent : Theme.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
        StableText {
            text: card.security.backupDescription
            alternatives: ["This device can upload and recover encrypted-message keys.",
                           "Back up encryption keys so your other devices can recover message history."]
        }
        Text {
            objectName: "backup-problem"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: text.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.security.problem
            color: Theme.errorText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        SettingsActionButton {
            objectName: "upload-room-keys"
            text: card.security.uploadLabel
            enabled: card.security.uploadEnabled
            tooltip: enabled ? "" : "Connect this device to the backup first"
            onClicked: card.view.uploadRoomKeys()
        }
        SettingsText { Layout.topMargin: Theme.rem * 0.25; text: card.security.recoveryLabel }
        Item {
            Layout.fillWidth: true
            implicitHeight: FormRules.fieldHeight
            FormTextField {
                objectName: "recovery-key"
                input: card.view.recoveryKeyInput
                masked: true
                onAccepted: if (card.security.connectEnabled) card.view.connectKeyBackup()
            }
        }
        RowLayout {
            spacing: Theme.rem * 0.5
            SettingsActionButton {
                objectName: "connect-key-backup"
                text: card.security.connectLabel
                enabled: card.security.connectEnabled
                onClicked: card.view.connectKeyBackup()
            }
            SecondaryButton {
                objectName: "reset-recovery"
                text: "Reset recovery"
                enabled: card.security.resetEnabled
                onClicked: card.view.askResetRecovery()
            }
        }
        NewRecoveryKeyCard {
            visible: card.security.newRecoveryKey.length > 0
            view: card.view
        }
        SettingsNotice { objectName: "backup-notice"; text: card.security.backupNotice }
    }
}
