import QtQuick
import Tovren

// The video viewer: the open player enlarged over the whole window on a dimmed backdrop. A click
// on the backdrop (not on the player) puts the player back into its row, where it keeps playing.
ModalDialogFrame {
    id: dialog
    required property VideoViewerView view
    layerId: "video-viewer"
    title: view.videoViewerTitle
    closing: view.closing
    scrimOpacity: 0  // the backdrop dims the window itself
    onBackdropClicked: view.dismissVideoViewer()

    Rectangle {
        objectName: "video-backdrop"
        anchors.fill: parent
        color: Theme.viewerScrim
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: if (!dialog.closing) dialog.view.dismissVideoViewer()
        }
        VideoPlayerView {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            height: implicitHeight
            player: dialog.view.videoPlayer
            expanded: true
            viewportWidth: dialog.width
            viewportHeight: dialog.height
        }
    }
}
