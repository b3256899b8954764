pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The text size with its preview, the conversation spacing and the reset of both.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidth, parent ? parent.width : Theme.settingsPageWidth)

    SettingsPageTitle { text: "Appearance"; bold: false }
    SettingsText { Layout.fillWidth: true; secondary: true; text: "Changes apply immediately and are saved on this computer." }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        SettingsText {
            objectName: "text-size-value"
            Layout.fillWidth: true
            text: "Text size: " + page.view.textPercent + "%"
        }
        TextButton {
            objectName: "text-size-0"
            text: "Smaller"
            enabled: page.view.textPercent > 80
            onClicked: page.view.changeTextSize(-10)
        }
        TextButton {
            objectName: "text-size-20"
            text: "Larger"
            enabled: page.view.textPercent < 160
            onClicked: page.view.changeTextSize(10)
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: sample.implicitHeight + Theme.rem * 1.5
        radius: Theme.rem * 0.375
        border.width: Theme.borderWidth
        border.color: Theme.border
        color: Theme.panelBackground
        SettingsText {
            id: sample
            objectName: "text-size-preview"
            anchors.fill: parent
            anchors.margins: Theme.rem * 0.75
            size: 1
            text: "A comfortable size for conversations"
        }
    }
    SettingsText { Layout.fillWidth: true; secondary: true; text: "Names, controls and message text scale together." }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        SettingsText { Layout.fillWidth: true; text: "Conversation spacing" }
        Repeater {
            model: [{ label: "Comfortable", compact: false }, { label: "Compact", compact: true }]
            TextButton {
                id: density
                required property var modelData
                objectName: "density-" + modelData.label
                text: modelData.label
                checkable: false
                Accessible.checkable: true
                Accessible.checked: page.view.compact === modelData.compact
                background: Rectangle {
                    radius: Theme.rem * 0.375
                    color: page.view.compact === density.modelData.compact ? Theme.accent : Theme.inputBackground
                    border.width: density.visualFocus ? Theme.focusRingWidth : (Theme.highContrast ? Theme.borderWidth : 0)
                    border.color: density.visualFocus ? Theme.fixedText : Theme.contrastBorder
                }
                contentItem: Text {
                    text: density.modelData.label
                    color: page.view.compact === density.modelData.compact ? Theme.onAccent : Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: page.view.setCompact(modelData.compact)
            }
        }
    }
    TextButton {
        objectName: "reset-appearance"
        text: "Reset display preferences"
        onClicked: page.view.resetDisplayPreferences()
    }
}
