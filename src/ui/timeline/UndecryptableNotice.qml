pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// Above the conversation while it holds messages this device cannot read: how many, why, and the
// ways to get their keys (the backup's download again, the encryption settings).
Rectangle {
    id: notice
    required property TimelineView view
    objectName: "decryption-notice"
    visible: view.undecryptableShown
    implicitHeight: noticeContent.implicitHeight + Theme.spacingXxl
    radius: Theme.radiusM
    color: Theme.bannerBackground
    // Its texts and buttons are made the first time it shows, then kept: most conversations never
    // show it, and made hidden they were the most items hidden in a restored window's first frame.
    BoundLoader {
        id: noticeContent
        readonly property bool wanted: notice.visible
        x: Theme.spacingL
        y: Theme.spacingL
        width: parent.width - Theme.spacingXxl
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        sourceComponent: Column {
            spacing: Theme.spacingM
            Text {
                objectName: "decryption-notice-title"
                width: parent.width
                wrapMode: Text.Wrap
                text: notice.view.undecryptableTitle
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem * 0.875
                font.weight: Font.Bold
                color: Theme.strongText
            }
            Text {
                objectName: "decryption-notice-explanation"
                width: parent.width
                wrapMode: Text.Wrap
                text: notice.view.undecryptableExplanation
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem * 0.75
                color: Theme.mutedText
            }
            // The buttons go onto a second line where the column is narrow (a thread pane
            // open beside it), rather than being cut.
            Flow {
                width: parent.width
                spacing: Theme.spacingM
                Button {
                    objectName: "button-Retry backup download"
                    text: notice.view.retryDecryptionLabel
                    enabled: notice.view.retryDecryptionEnabled
                    Accessible.name: text
                    onClicked: notice.view.retryDecryption()
                }
                Button {
                    id: encryptionSettings
                    objectName: "encryption-settings"
                    text: notice.view.encryptionSettingsLabel
                    enabled: notice.view.encryptionSettingsEnabled
                    hoverEnabled: true
                    Accessible.name: text
                    Accessible.description: enabled ? "" : notice.view.encryptionSettingsTooltip
                    onClicked: notice.view.openEncryptionSettings()
                    LazyTooltip { text: encryptionSettings.Accessible.description; shown: encryptionSettings.hovered && !encryptionSettings.enabled }
                }
            }
            Text {
                objectName: "decryption-status"
                width: parent.width
                visible: text.length > 0
                wrapMode: Text.Wrap
                text: notice.view.decryptionStatus
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem * 0.75
                color: Theme.mutedText
            }
        }
    }
}
