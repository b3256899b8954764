import QtQuick
import Tovren

// The player of the open video: its picture; while there is none, or playback failed, what is
// happening with a retry and the close control; once a picture is shown, the control bar. Clicks
// stay inside the player, so they reach neither the message row nor the viewer's backdrop.
Rectangle {
    id: box
    property VideoPlayer player: null
    property bool expanded: false
    property real viewportWidth: 0
    property real viewportHeight: 0
    readonly property size boxSize: player ? player.boxSize(expanded, viewportWidth, viewportHeight) : Qt.size(0, 0)
    readonly property color controlText: Theme.text
    objectName: "attachment-player"
    implicitWidth: boxSize.width
    implicitHeight: boxSize.height
    radius: Theme.rem * 0.375
    color: Theme.black
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: "Video"

    function reportLayout() { if (player) player.layoutOutput(width, height, Screen.devicePixelRatio) }
    onWidthChanged: reportLayout()
    onHeightChanged: reportLayout()
    Component.onCompleted: reportLayout()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = false
    }
    MessagePictureView {
        objectName: "video-picture"
        anchors.fill: parent
        visible: box.player !== null && box.player.hasFrame
        picture: box.player !== null && box.player.hasFrame ? box.player.frame : null
    }

    // What is happening while there is no picture, or why playback failed.
    Column {
        anchors.centerIn: parent
        width: parent.width - Theme.spacingXxl
        spacing: Theme.spacingS
        visible: box.player !== null && box.player.showStatus
        Text {
            objectName: "video-status"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: box.player ? box.player.statusText : ""
            color: box.controlText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "video-error"
            width: parent.width
            visible: box.player !== null && box.player.failed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            text: box.player ? box.player.errorText : ""
            color: box.controlText
            font.pixelSize: Theme.rem * 0.75
            font.family: Theme.fontFamily
        }
        TextButton {
            objectName: "retry-video"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: box.player !== null && box.player.failed
            text: "Retry"
            Accessible.name: "Retry video"
            onClicked: box.player.retry()
        }
    }
    Rectangle {
        objectName: "video-fallback-controls"
        visible: box.player !== null && box.player.showStatus
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.rem * 0.25
        width: fallbackRow.implicitWidth
        height: fallbackRow.implicitHeight
        radius: Theme.rem * 0.375
        color: Theme.playerBar
        Row {
            id: fallbackRow
            spacing: Theme.rem * 0.25
            VideoControlButton {
                objectName: "video-save-unavailable"
                iconName: "download"
                label: "Save video"
                onClicked: box.player.save()
            }
            VideoControlButton {
                objectName: "video-cancel"
                iconName: "close"
                label: "Close player"
                onClicked: box.player.stop()
            }
        }
    }

    // The control bar, while a picture is shown.
    Rectangle {
        objectName: "video-controls"
        visible: box.player !== null && box.player.hasFrame
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: controlColumn.implicitHeight + Theme.spacingM
        color: Theme.playerBar
        Column {
            id: controlColumn
            x: Theme.spacingXs
            y: Theme.spacingXs
            width: parent.width - Theme.spacingM
            spacing: Theme.spacingXxs
            Item {
                objectName: "video-seek"
                width: parent.width
                height: Theme.iconSizeXs
                Accessible.role: Accessible.Slider
                Accessible.name: "Seek video"
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: Theme.spacingXs
                    radius: Theme.radiusXs
                    color: Theme.mutedText
                    Rectangle {
                        objectName: "video-progress"
                        width: parent.width * (box.player ? box.player.progress : 0)
                        height: parent.height
                        radius: Theme.radiusXs
                        color: box.controlText
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: (mouse) => box.player.seekAt(mouse.x, width)
                }
            }
            Row {
                width: parent.width
                spacing: Theme.rem * 0.25
                VideoControlButton {
                    id: playPause
                    objectName: "video-play-pause"
                    iconName: box.player ? box.player.playPauseIcon : ""
                    label: box.player ? box.player.playPauseLabel : ""
                    onClicked: box.player.togglePlayPause()
                }
                Text {
                    objectName: "video-time"
                    width: Math.max(0, parent.width - playPause.width - 4 * Theme.controlHeightS - 5 * parent.spacing)
                    height: Theme.controlHeightS
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: box.player ? box.player.timeText : ""
                    color: box.controlText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
                VideoControlButton {
                    objectName: "video-mute"
                    iconName: box.player ? box.player.muteIcon : ""
                    label: box.player ? box.player.muteLabel : ""
                    onClicked: box.player.toggleMute()
                }
                VideoControlButton {
                    objectName: "video-save"
                    iconName: "download"
                    label: "Save video"
                    onClicked: box.player.save()
                }
                VideoControlButton {
                    objectName: "video-expand"
                    iconName: box.player ? box.player.expandIcon : ""
                    label: box.player ? box.player.expandLabel : ""
                    onClicked: box.player.toggleExpand()
                }
                VideoControlButton {
                    objectName: "video-stop"
                    iconName: "close"
                    label: "Close player"
                    onClicked: box.player.stop()
                }
            }
        }
    }
}
