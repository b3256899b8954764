import QtQuick
import QtQuick.Layouts
import Tovren

// High contrast, reduced motion, and the keyboard shortcuts for reference.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidth, parent ? parent.width : Theme.settingsPageWidth)

    SettingsPageTitle { text: "Accessibility"; bold: false }
    RowLayout {
        Layout.fillWidth: true
        SettingsText { Layout.fillWidth: true; text: "High contrast" }
        AccessibleSwitch {
            objectName: "high-contrast"
            accessibleLabel: "High contrast"
            Accessible.description: "Stronger text and control outlines"
            checked: page.view.highContrast
            onToggled: (value) => page.view.setHighContrast(value)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        SettingsText { Layout.fillWidth: true; text: "Reduce motion" }
        AccessibleSwitch {
            objectName: "reduce-motion"
            accessibleLabel: "Reduce motion"
            Accessible.description: "Show static states instead of interface animations"
            checked: page.view.reduceMotion
            onToggled: (value) => page.view.setReduceMotion(value)
        }
    }
    SettingsDivider {}
    SettingsText { text: "Keyboard shortcuts"; size: 1.125 }
    Repeater {
        model: page.view.shortcuts
        RowLayout {
            id: shortcut
            required property shortcutItem modelData
            required property int index
            objectName: "shortcut-" + index
            Layout.fillWidth: true
            spacing: Theme.rem * 0.75
            SettingsText {
                Layout.minimumWidth: Theme.shortcutLabelWidth
                Layout.preferredWidth: Math.max(Theme.shortcutLabelWidth, implicitWidth)
                text: shortcut.modelData.keys
                font.weight: Font.DemiBold
                wrapMode: Text.NoWrap
            }
            SettingsText { Layout.fillWidth: true; secondary: true; text: shortcut.modelData.description }
        }
    }
    SettingsText {
        Layout.fillWidth: true
        Layout.topMargin: Theme.rem * 0.5
        secondary: true
        text: "You can complete a suggested mention or emoji with Tab before moving to the next control. Push-to-talk uses the binding in Voice settings."
    }
}
