pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The tiles of the room's call, and the line under them.
Rectangle {
    id: stage
    required property CallStageView view
    // The tiles' size: the room view's strip keeps small tiles; the pop-out viewer's fills its window.
    property real tileWidth: 180
    property real tileHeight: 120
    color: Theme.stageBackground
    implicitHeight: view.hasTiles || view.statusText.length > 0 ? 220 : 0
    visible: implicitHeight > 0

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Flow {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10
            Repeater {
                model: stage.view.tiles
                delegate: Rectangle {
                    id: tile
                    required property string elementId
                    required property string name
                    required property var avatar
                    required property bool hasVideo
                    required property var video
                    required property bool active
                    required property bool muted
                    objectName: elementId
                    width: stage.tileWidth
                    height: stage.tileHeight
                    radius: 8
                    color: Theme.stageTile
                    border.width: active ? 2 : 0
                    border.color: Theme.online
                    Avatar {
                        visible: !tile.hasVideo
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -10
                        size: 56
                        image: tile.avatar
                        name: tile.name
                    }
                    // The participant's newest camera or screen frame, letter-boxed in the tile.
                    MessagePictureView {
                        objectName: tile.elementId + "-video"
                        visible: tile.hasVideo
                        anchors.fill: parent
                        anchors.margins: 2
                        picture: tile.video
                    }
                    Text {
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.margins: 8
                        text: parent.name
                        color: Theme.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    Icon {
                        visible: tile.muted
                        anchors.bottom: parent.bottom
                        anchors.right: parent.right
                        anchors.margins: 8
                        name: "microphone-muted"
                        size: 14
                        color: Theme.danger
                    }
                }
            }
        }
        Text {
            text: stage.view.statusText
            color: Theme.mutedText
            font.pixelSize: 13
            font.family: Theme.fontFamily
        }
    }
}
