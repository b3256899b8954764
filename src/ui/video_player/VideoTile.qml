import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// A message's video before it plays: its still picture (the thumbnail the sender attached, when
// the image cache holds it), the play button in the middle, the save control in a corner and the
// file's name with the video's length along the bottom. While the video is still being sent the
// play button shows "…" and there is nothing to save.
Rectangle {
    id: tile
    property string eventId: ""
    // {tileWidth, tileHeight, uploading, playLabel, name, duration} of the row's attachment.
    property var attachment: ({tileWidth: 0, tileHeight: 0, uploading: false, playLabel: "", name: "", duration: ""})
    // The still picture: a cached file, or a decrypted picture that only memory holds.
    property string stillUrl: ""
    property var stillPicture: null
    signal play()
    signal save()
    readonly property color tint: Theme.text
    objectName: "video-tile-" + eventId
    radius: Theme.rem * 0.375
    color: Theme.controlBackground
    clip: true

    Image {
        objectName: "video-still-" + tile.eventId
        anchors.fill: parent
        visible: tile.stillUrl.length > 0
        source: tile.stillUrl
        sourceSize.width: tile.width * Screen.devicePixelRatio
        sourceSize.height: tile.height * Screen.devicePixelRatio
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    MessagePictureView {
        objectName: "video-still-picture-" + tile.eventId
        anchors.fill: parent
        visible: hasPicture
        picture: tile.stillPicture
    }
    AbstractButton {
        id: playButton
        objectName: "play-video-" + tile.eventId
        anchors.centerIn: parent
        width: Theme.controlHeightXxl
        height: Theme.controlHeightXxl
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: tile.attachment.playLabel
        onClicked: tile.play()
        HoverHandler { cursorShape: tile.attachment.uploading ? Qt.ArrowCursor : Qt.PointingHandCursor }
        background: Rectangle {
            radius: width / 2
            color: playButton.hovered && !tile.attachment.uploading ? Theme.mediaControlHover : Theme.mediaControl
            border.width: playButton.visualFocus ? Theme.focusRingWidth : 0
            border.color: Theme.accent
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                visible: !tile.attachment.uploading
                name: "play"
                size: Theme.iconSizeXlPlus
                color: tile.tint
            }
            Text {
                anchors.centerIn: parent
                visible: tile.attachment.uploading
                text: "…"
                color: tile.tint
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
        LazyTooltip {
            text: "Play video"
            shown: playButton.hovered
        }
    }
    VideoControlButton {
        objectName: "save-video-" + tile.eventId
        visible: !tile.attachment.uploading
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.rem * 0.25
        iconName: "download"
        label: "Save video"
        onClicked: tile.save()
        background: Rectangle { radius: Theme.rem * 0.375; color: Theme.mediaControl }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: caption.implicitHeight + Theme.spacingM
        color: Theme.scrim
        RowLayout {
            id: caption
            x: Theme.spacingM
            y: Theme.spacingXs
            width: parent.width - Theme.spacingXl
            spacing: Theme.spacingM
            Text {
                objectName: "video-tile-name"
                Layout.fillWidth: true
                text: tile.attachment.name
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.tint
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "video-tile-duration"
                visible: text.length > 0
                text: tile.attachment.duration
                color: tile.tint
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
    }
}
