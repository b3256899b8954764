import QtQuick
import QtQuick.Layouts
import Tovren

// A card of the settings pages: a title over a description, and the row's control at the end.
Rectangle {
    id: row
    property string heading: ""
    property string description: ""
    default property alias control: controlBox.data
    Layout.fillWidth: true
    implicitHeight: rowLayout.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    color: Theme.panelBackground
    border.width: Theme.borderWidth
    border.color: Theme.border
    RowLayout {
        id: rowLayout
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem * 0.75
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.25
            Text {
                Layout.fillWidth: true
                text: row.heading
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Text {
                Layout.fillWidth: true
                text: row.description
                wrapMode: Text.Wrap
                color: Theme.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
        Row { id: controlBox; spacing: Theme.rem * 0.5 }
    }
}
