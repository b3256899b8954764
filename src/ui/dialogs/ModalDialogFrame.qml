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
            objectName: UiRules.layerAnimationId("dialog-scrim", frame.closing)
            anchors.fill: parent
            color: Theme.black
            opacity: frame.scrimOpacity * frame.look.opacity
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
            objectName: UiRules.layerAnimationId("dialog-content-enter", frame.closing)
            width: parent.width
            height: parent.height
            opacity: frame.look.opacity
            y: frame.look.top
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

    // The layer's place in its 140 ms entrance or exit, run linearly; UiRules eases it (ease-out
    // quintic opening, t squared closing from fully shown).
    property real progress: 0
    readonly property layerFrameItem look: UiRules.layerFrame(progress, closing, 0)
    NumberAnimation { id: run; target: frame; property: "progress"; from: 0; to: 1; duration: frame.duration }
    function play() {
        run.stop()
        progress = 0
        run.start()
    }
    onClosingChanged: play()
    Component.onCompleted: play()
}
