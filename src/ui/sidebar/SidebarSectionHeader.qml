import QtQuick
import QtQuick.Layouts
import Tovren

// The header of a sidebar section: a chevron and the section's title. Sections do not collapse.
Item {
    id: header
    property string title: ""
    implicitHeight: line.implicitHeight + Theme.rem
    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: Theme.rem * 0.75
        anchors.rightMargin: Theme.rem * 0.75
        anchors.bottomMargin: Theme.rem * 0.25
        spacing: Theme.rem * 0.5
        Icon {
            name: "chevron-down"
            size: Theme.iconSizeXxs
            color: Theme.mutedText
        }
        Text {
            Layout.fillWidth: true
            text: header.title
            elide: Text.ElideRight
            color: Theme.mutedText
            font.pixelSize: Theme.rem * 0.75
            font.weight: Font.Bold
            font.family: Theme.fontFamily
        }
    }
}
