import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// One result of the quick switcher: its picture, name and kind; highlighted when the keys chose
// it. A click opens it, as Enter does.
AbstractButton {
    id: row
    required property int index
    required property string elementId
    required property string title
    required property string subtitle
    required property string accessibleLabel
    required property bool selected
    required property string iconForm
    required property var picture
    required property string initial
    required property color tileColor
    required property color letterColor
    required property bool square
    required property string symbol
    signal activated()
    // A row kept for reuse by its list is hidden and nameless until it shows another room.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    visible: !pooled
    objectName: pooled ? "" : elementId
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel
    implicitHeight: content.implicitHeight
    onClicked: activated()
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: Theme.rem * 0.375
        color: row.selected ? Theme.highlightBackground : (row.hovered ? Theme.rowHover : Theme.panelBackground)
        border.width: row.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: contentRow
    Item {
        id: contentRow
        implicitHeight: content.implicitHeight
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: Theme.rem * 0.75
            anchors.rightMargin: Theme.rem * 0.75
            spacing: Theme.rem * 0.75

            Item {
                objectName: row.elementId + "-icon-" + row.iconForm
                Layout.preferredWidth: Theme.controlHeightM
                Layout.preferredHeight: Theme.controlHeightM
                AvatarView {
                    anchors.fill: parent
                    visible: row.iconForm === "picture"
                    image: row.iconForm === "picture" ? row.picture : null
                    circular: !row.square
                }
                GeneratedAvatar {
                    anchors.fill: parent
                    visible: row.iconForm === "initial"
                    text: row.initial
                    tileColor: row.tileColor
                    letterColor: row.letterColor
                    circular: !row.square
                }
                Rectangle {
                    anchors.fill: parent
                    visible: row.iconForm === "symbol"
                    radius: Theme.rem * 0.5
                    color: Theme.controlBackground
                    Icon {
                        anchors.centerIn: parent
                        name: row.symbol.length > 0 ? row.symbol : "hash"
                        size: Theme.iconSizeL
                        color: Theme.mutedText
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.rem * 0.5
                Layout.bottomMargin: Theme.rem * 0.5
                spacing: Theme.rem * 0.25
                Text {
                    Layout.fillWidth: true
                    text: row.title
                    // Names come from the homeserver: never read as markup.
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Text {
                    Layout.fillWidth: true
                    text: row.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
        }
    }
}
