import QtQuick
import QtQuick.Layouts
import Tovren

// The pop-out call viewer: the call's own stage as large as the window allows, the media problem
// under it, and the row of microphone, headphones, full screen, close and leave.
Item {
    id: content
    required property CallViewerView view
    // The window the viewer is shown in, and whether it fills the screen.
    readonly property bool fullScreen: Window.window !== null && Window.window.visibility === Window.FullScreen
    function toggleFullScreen() {
        if (Window.window) Window.window.visibility = content.fullScreen ? Window.Windowed : Window.FullScreen;
    }
    objectName: "call-viewer"
    focus: true
    // Escape leaves full screen, or else brings back the grid of the viewer's own stage; F11 toggles
    // full screen. Both are taken here.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            if (content.fullScreen) Window.window.visibility = Window.Windowed;
            else content.view.stage.showEveryone();
            event.accepted = true;
        } else if (event.key === Qt.Key_F11) {
            content.toggleFullScreen();
            event.accepted = true;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        CallStage {
            objectName: "call-viewer-stage"
            view: content.view.stage
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            color: Theme.viewerBackground
        }
        Text {
            objectName: "popout-problem"
            visible: content.view.mediaProblem.length > 0
            Layout.fillWidth: true
            topPadding: Theme.rem * 0.5
            bottomPadding: Theme.rem * 0.5
            leftPadding: Theme.rem * 0.75
            rightPadding: Theme.rem * 0.75
            text: content.view.mediaProblem
            color: Theme.viewerProblem
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
            wrapMode: Text.Wrap
        }
        Flow {
            id: controls
            Layout.fillWidth: true
            Layout.margins: Theme.rem * 0.75
            spacing: Theme.rem * 0.5
            // Centred along the row, each wrapped line too.
            leftPadding: Math.max(0, (width - Math.min(width, implicitRowWidth)) / 2)
            readonly property real implicitRowWidth: 5 * 32 + 4 * spacing
            IconButton {
                objectName: "popout-mute"
                iconName: content.view.muted ? "microphone-muted" : "microphone"
                iconSize: Theme.iconSizeControl
                active: content.view.muted
                controlLook: true
                onClicked: content.view.toggleMute()
            }
            IconButton {
                objectName: "popout-deafen"
                iconName: content.view.deafened ? "headphones-muted" : "headphones"
                iconSize: Theme.iconSizeControl
                active: content.view.deafened
                controlLook: true
                onClicked: content.view.toggleDeafen()
            }
            IconButton {
                objectName: "popout-fullscreen"
                iconName: content.fullScreen ? "collapse" : "expand"
                iconSize: Theme.iconSizeControl
                active: content.fullScreen
                controlLook: true
                onClicked: content.toggleFullScreen()
            }
            IconButton {
                objectName: "popout-close"
                iconName: "close"
                iconSize: Theme.iconSizeControl
                controlLook: true
                onClicked: if (Window.window) Window.window.close()
            }
            IconButton {
                objectName: "popout-leave"
                iconName: "phone-hangup"
                iconSize: Theme.iconSizeControl
                active: true
                controlLook: true
                onClicked: content.view.leave()
            }
        }
    }
}
