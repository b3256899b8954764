import QtQuick
import QtQuick.Layouts
import Tovren

// A side panel's header: its icon and title, then what the owner adds (as a rule its close button,
// which so sits at the right end). A long title is cut with an ellipsis.
Item {
    id: header
    property string title: ""
    property string iconName: ""
    default property alias trailing: row.data
    implicitHeight: Theme.headerHeight
    Layout.fillWidth: true
    Layout.preferredHeight: Theme.headerHeight
    Layout.minimumHeight: Theme.headerHeight
    Layout.maximumHeight: Theme.headerHeight
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.hairline
        color: Theme.border
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.rem
        anchors.rightMargin: Theme.rem
        spacing: Theme.rem * 0.5
        Icon {
            name: header.iconName
            size: Theme.iconSize
            color: Theme.mutedText
        }
        Text {
            objectName: "side-panel-title"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: header.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
            font.pixelSize: Theme.rem * 0.875
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
    }
}
