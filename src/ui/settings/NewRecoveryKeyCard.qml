import QtQuick
import QtQuick.Layouts
import Tovren

// The recovery key a set-up or reset created, shown here once: copy it, save it to a file, then
// confirm it is saved, which removes it from the window.
Rectangle {
    id: card
    required property SettingsWindowView view
    readonly property securitySection security: view.security
    objectName: "new-recovery-key-card"
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    color: Theme.panelBackground
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem * 0.5
        SettingsText { text: "Save your new recovery key"; size: 1; font.weight: Font.DemiBold }
        TextEdit {
            objectName: "new-recovery-key"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: card.security.newRecoveryKey
            color: Theme.text
            // Read out like the words around it, so that it can be written down.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.rem
            font.family: "monospace"
        }
        SettingsText {
            Layout.fillWidth: true
            secondary: true
            text: "Store it somewhere private, such as your password manager. This key unlocks your encrypted message backup."
        }
        RowLayout {
            spacing: Theme.rem * 0.5
            SecondaryButton {
                objectName: "copy-new-recovery-key"
                text: "Copy key"
                onClicked: card.view.copyNewRecoveryKey()
            }
            SecondaryButton {
                objectName: "save-new-recovery-key"
                text: "Save to file"
                onClicked: card.view.saveNewRecoveryKey()
            }
            SettingsActionButton {
                objectName: "saved-new-recovery-key"
                text: "I've saved it"
                enabled: card.security.savedEnabled
                onClicked: card.view.dismissNewRecoveryKey()
            }
        }
    }
}
