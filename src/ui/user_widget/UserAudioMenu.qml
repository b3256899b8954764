import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The quick audio menu the user widget's chevrons open: the device chooser and volume of that
// direction, for the microphone the push-to-talk switch, the last audio problem, and a way to the
// full voice settings. The choosers and sliders are the settings page's own.
Rectangle {
    id: menu
    objectName: "user-audio-menu"
    // A press here leaves the transient popups open (a press elsewhere closes them).
    property bool keepsPopupsOpen: true
    required property UserWidgetView widget
    required property VoiceSettingsView voice
    readonly property bool input: widget.audioMenu === 0
    readonly property deviceChooserItem chooser: input ? voice.microphone : voice.speaker
    visible: widget.audioMenu >= 0
    width: Theme.audioMenuWidth
    implicitHeight: column.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    color: Theme.selectedBackground
    border.width: Theme.borderWidth
    border.color: Theme.border
    // Presses inside the menu stay in it.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.LeftButton }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.375
            RowLayout {
                spacing: Theme.rem * 0.5
                SettingsText { secondary: true; text: menu.input ? "Input Device" : "Output Device" }
                SettingsText { secondary: true; size: 0.75; visible: menu.chooser.refreshing; text: "Refreshing…" }
            }
            OptionPicker {
                objectName: "device-choice-" + menu.chooser.kind
                Layout.fillWidth: true
                label: menu.chooser.text
                accessibleLabel: menu.input ? "Input Device" : "Output Device"
                entries: menu.chooser.entries
                enabled: menu.chooser.enabled
                opacity: enabled ? 1 : 0.5
                onChosen: (index) => menu.voice.chooseDevice(menu.chooser.kind, index)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.375
            Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: Theme.border }
            SettingsText {
                objectName: (menu.input ? "input-volume" : "output-volume") + "-value"
                secondary: true
                text: (menu.input ? "Microphone Volume" : "Speaker Volume") + " "
                      + Math.max(0, Math.min(65535, Math.round(quickVolume.value))) + "%"
            }
            AccessibleSlider {
                id: quickVolume
                objectName: menu.input ? "input-volume" : "output-volume"
                Layout.fillWidth: true
                label: menu.input ? "Microphone Volume" : "Speaker Volume"
                sliderState: menu.input ? menu.voice.inputVolume : menu.voice.outputVolume
            }
        }
        ColumnLayout {
            visible: menu.input
            Layout.fillWidth: true
            spacing: Theme.rem * 0.375
            Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: Theme.border }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.controlHeightM
                SettingsText { Layout.fillWidth: true; text: "Push to Talk" }
                AccessibleSwitch {
                    objectName: "quick-push-to-talk"
                    accessibleLabel: "Push to Talk"
                    checked: menu.widget.pushToTalk
                    onToggled: (value) => menu.widget.setQuickPushToTalk(value)
                }
            }
        }
        SettingsText {
            Layout.fillWidth: true
            visible: menu.voice.problem.length > 0
            size: 0.75
            color: Theme.errorText
            textFormat: Text.PlainText
            text: menu.voice.problem
        }
        AbstractButton {
            id: settingsButton
            objectName: "quick-voice-settings"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.controlHeightM
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: "Voice Settings"
            onClicked: menu.widget.openVoiceSettings()
            background: Rectangle {
                radius: Theme.rem * 0.375
                color: settingsButton.hovered ? Theme.highlightBackground : "transparent"
                border.width: settingsButton.visualFocus ? Theme.focusRingWidth : 0
                border.color: Theme.accent
            }
            contentItem: RowLayout {
                spacing: Theme.rem * 0.5
                Item { Layout.preferredWidth: Theme.rem * 0.5 - parent.spacing }
                Icon { name: "settings"; size: Theme.iconSizeM; color: Theme.mutedText }
                SettingsText { Layout.fillWidth: true; text: "Voice Settings" }
            }
        }
    }
}
