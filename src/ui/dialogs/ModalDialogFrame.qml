import QtQuick
import Tovren

// The frame of a modal layer: it covers the window, dims it with a scrim and animates the layer's
// content in when it opens and out while it closes (140 ms; the closing flag restarts the
// animation). While closing, the exit blocker swallows every press, so nothing beneath is reached.
Item {
    id: frame
    property string layerId: ""
    property string title: ""
    property bool closing: false
    // How dark the scrim gets; a layer that dims with its own backdrop sets 0.
    property real scrimOpacity: 0.55
    default property alias content: contentBox.data
    // A press on the dimmed area beside the content.
    signal backdropClicked()
    readonly property int duration: Theme.reduceMotion ? 0 : Theme.transitionDuration
    anchors.fill: parent

    OverlayLayer {
        id: layer
        anchors.fill: parent
        layerId: frame.layerId
        title: frame.title

        Rectangle {
            id: scrim
            objectName: "dialog-scrim-" + frame.closing
            anchors.fill: parent
            color: Theme.black
            opacity: 0
            // Takes the hover too: what lies beneath the layer shows no hover and no tooltip.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onClicked: (mouse) => { if (mouse.button === Qt.LeftButton && !frame.closing) frame.backdropClicked() }
                onWheel: (wheel) => wheel.accepted = true
            }
        }
        Item {
            id: contentBox
            objectName: "dialog-content-enter-" + frame.closing
            width: parent.width
            height: parent.height
            opacity: 0
            y: Theme.spacingS
        }
        MouseArea {
            objectName: "popup-exit-blocker"
            anchors.fill: parent
            visible: frame.closing
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    // Opening: ease-out quintic; closing: t squared, from fully shown.
    ParallelAnimation {
        id: enter
        NumberAnimation { target: scrim; property: "opacity"; from: 0; to: frame.scrimOpacity; duration: frame.duration; easing.type: Easing.OutQuint }
        NumberAnimation { target: contentBox; property: "opacity"; from: 0; to: 1; duration: frame.duration; easing.type: Easing.OutQuint }
        NumberAnimation { target: contentBox; property: "y"; from: Theme.spacingS; to: 0; duration: frame.duration; easing.type: Easing.OutQuint }
    }
    ParallelAnimation {
        id: exit
        NumberAnimation { target: scrim; property: "opacity"; from: frame.scrimOpacity; to: 0; duration: frame.duration; easing.type: Easing.InQuad }
        NumberAnimation { target: contentBox; property: "opacity"; from: 1; to: 0; duration: frame.duration; easing.type: Easing.InQuad }
        NumberAnimation { target: contentBox; property: "y"; from: 0; to: 6; duration: frame.duration; easing.type: Easing.InQuad }
    }
    function play() {
        enter.stop()
        exit.stop()
        if (closing) exit.start()
        else enter.start()
    }
    onClosingChanged: play()
    Component.onCompleted: play()
}
