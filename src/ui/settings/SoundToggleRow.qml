import QtQuick
import QtQuick.Layouts
import Tovren

// One sound cue: its label over its description, and its switch.
Item {
    id: item
    required property soundRowItem row
    signal toggled(bool value)
    implicitHeight: layout.implicitHeight + Theme.rem * 1.5
    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.topMargin: Theme.rem * 0.75
        anchors.bottomMargin: Theme.rem * 0.75
        spacing: Theme.rem
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.25
            SettingsText { Layout.fillWidth: true; text: item.row.label }
            SettingsText { Layout.fillWidth: true; secondary: true; size: 0.75; text: item.row.description }
        }
        AccessibleSwitch {
            objectName: item.row.elementId
            accessibleLabel: item.row.label
            checked: item.row.on
            onToggled: (value) => item.toggled(value)
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.hairline
        color: Theme.border
    }
}
