import QtQuick
import QtQuick.Layouts
import Tovren

// "Device verification": whether this device is verified, the set-up of the account's
// cross-signing, the account password when the homeserver asks for it, and the result line.
Rectangle {
    id: card
    required property SettingsWindowView view
    readonly property securitySection security: view.security
    objectName: "device-verification-card"
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    color: Theme.panelBackground
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem * 0.5
        SettingsText { text: "Device verification"; size: 1; font.weight: Font.DemiBold }
        StableText {
            objectName: "verification-description"
            text: card.security.verificationDescription
            alternatives: ["Checking this device…",
                           "This device is verified and can share encryption keys with your other verified devices.",
                           "Verify with another device below, or recover your keys to verify this device.",
                           "Set up verification to establish trust between your devices."]
        }
        Item {
            implicitWidth: sizer.implicitWidth
            implicitHeight: sizer.implicitHeight
            SettingsActionButton {
                id: sizer
                objectName: "verification-action-size"
                text: "Set up verification"
                visible: false
            }
            Text {
                objectName: "verification-verified"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: card.security.verified
                anchors.verticalCenter: parent.verticalCenter
                text: "Verified"
                color: Theme.accent
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            SettingsActionButton {
                objectName: "setup-device-verification"
                visible: card.security.setupShown
                text: card.security.setupLabel
                enabled: card.security.setupEnabled
                onClicked: card.view.setUpVerification()
            }
        }
        ColumnLayout {
            visible: card.security.passwordRow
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
                        objectName: "verification-setup-password"
                        input: card.view.accountPasswordInput
                        masked: true
                        onAccepted: card.view.setUpVerification()
                    }
                }
                SecondaryButton {
                    objectName: "cancel-verification-setup"
                    text: "Cancel setup"
                    enabled: card.security.cancelEnabled
                    onClicked: card.view.cancelVerificationSetup()
                }
            }
        }
        SettingsNotice { objectName: "verification-notice"; text: card.security.verificationNotice }
    }
}
