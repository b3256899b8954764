import QtQuick
import QtQuick.Layouts
import Tovren

// "Reset recovery?": what a reset replaces and keeps, then "Cancel" and "Reset recovery". It covers
// the settings window; a press beside it cancels.
Item {
    id: dialog
    required property SettingsWindowView view
    objectName: "reset-recovery-dialog"
    anchors.fill: parent
    Rectangle {
        anchors.fill: parent
        color: Theme.black
        opacity: 0.55
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: dialog.view.cancelResetRecovery()
            onWheel: (wheel) => wheel.accepted = true
        }
    }
    Rectangle {
        width: Math.min(Theme.confirmDialogWidth, parent.width * 0.9)
        height: column.implicitHeight + Theme.rem * 2.5
        anchors.centerIn: parent
        radius: Theme.rem * 0.5
        color: Theme.panelBackground
        border.width: Theme.borderWidth
        border.color: Theme.border
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: Theme.rem * 1.25
            spacing: Theme.rem * 0.75
            SettingsText { text: "Reset recovery?"; size: 1.25; font.weight: Font.Bold }
            SettingsText {
                Layout.fillWidth: true
                secondary: true
                text: "Do this on the device that can still read your messages. This replaces your backup and creates a new recovery key. Local messages and device verification are kept. Messages whose keys exist only in the old backup may become inaccessible. Save the new key, then use it to reconnect your other devices."
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: Theme.rem * 0.5
                SecondaryButton {
                    objectName: "reset-recovery-cancel"
                    text: "Cancel"
                    onClicked: dialog.view.cancelResetRecovery()
                }
                SettingsActionButton {
                    objectName: "reset-recovery-confirm"
                    text: "Reset recovery"
                    onClicked: dialog.view.confirmResetRecovery()
                }
            }
        }
    }
}
