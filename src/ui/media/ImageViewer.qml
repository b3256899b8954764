import QtQuick
import Tovren

// The image viewer: one message's picture over the whole window, fitted, or at twice the fitted
// width in an area the user pans by dragging (or with the arrow keys). The top bar names the
// sender and the time and offers zoom, download and close. The picture is decoded off the UI thread.
ModalDialogFrame {
    id: frame
    required property ImageViewerView view
    layerId: "image-viewer"
    title: view.title
    closing: view.closing

    readonly property bool zoomed: view.zoomed
    readonly property real naturalWidth: view.hasPicture ? view.pictureWidth : Math.max(1, image.implicitWidth)
    readonly property real naturalHeight: view.hasPicture ? view.pictureHeight : Math.max(1, image.implicitHeight)
    readonly property real fitScale: Math.min(1, view.maxWidth / naturalWidth, view.maxHeight / naturalHeight)
    readonly property real shownWidth: zoomed ? view.zoomedWidth : naturalWidth * fitScale
    readonly property real shownHeight: zoomed ? view.zoomedWidth * naturalHeight / naturalWidth : naturalHeight * fitScale

    // Reported after the current update step (the layer is made inside one).
    function reportViewport() { view.reportViewport(width, height) }
    onWidthChanged: reportLater.start()
    onHeightChanged: reportLater.start()
    Component.onCompleted: { reportLater.start(); pan.forceActiveFocus() }
    Timer { id: reportLater; interval: 0; onTriggered: frame.reportViewport() }

    Rectangle {
        objectName: "viewer-backdrop"
        anchors.fill: parent
        color: Theme.viewerScrim
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onPressed: frame.view.backdropPressed()
            onReleased: frame.view.backdropReleased()
            onClicked: frame.view.backdropClicked()
        }

        // The pan area: the picture centred while fitted; zoomed, it is moved by the scroll offset.
        Item {
            id: pan
            objectName: "viewer-pan"
            anchors.fill: parent
            clip: true
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Graphic
            Accessible.name: frame.view.senderName
            readonly property real contentWidth: frame.zoomed ? frame.shownWidth : width
            readonly property real contentHeight: frame.zoomed ? frame.shownHeight : height
            readonly property real rangeX: Math.max(0, contentWidth - width)
            readonly property real rangeY: Math.max(0, contentHeight - height)
            // Once both sides of a new layout are known (a zoom changes both).
            function reportRange() { frame.view.reportRange(rangeX, rangeY) }
            onRangeXChanged: rangeLater.start()
            onRangeYChanged: rangeLater.start()
            Timer { id: rangeLater; interval: 0; onTriggered: pan.reportRange() }
            Keys.onPressed: (event) => {
                const step = frame.view.keyPanStep
                let moved = false
                if (event.key === Qt.Key_Left) moved = frame.view.keyPan(step, 0)
                else if (event.key === Qt.Key_Right) moved = frame.view.keyPan(-step, 0)
                else if (event.key === Qt.Key_Up) moved = frame.view.keyPan(0, step)
                else if (event.key === Qt.Key_Down) moved = frame.view.keyPan(0, -step)
                event.accepted = moved
            }
            Item {
                x: frame.zoomed ? frame.view.offsetX : 0
                y: frame.zoomed ? frame.view.offsetY : 0
                width: pan.contentWidth
                height: pan.contentHeight
                Item {
                    id: box
                    x: frame.zoomed ? 0 : (pan.width - width) / 2
                    y: frame.zoomed ? 0 : Theme.viewerTopBarHeight + (pan.height - Theme.viewerBarsHeight - height) / 2
                    width: frame.shownWidth
                    height: frame.shownHeight
                    Image {
                        id: image
                        objectName: "viewer-image"
                        anchors.fill: parent
                        visible: !frame.view.hasPicture
                        source: frame.view.source
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                    }
                    MessagePictureView {
                        objectName: "viewer-picture"
                        anchors.fill: parent
                        visible: frame.view.hasPicture
                        picture: frame.view.picture
                    }
                    MouseArea {
                        objectName: "viewer-image-area"
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        hoverEnabled: true
                        cursorShape: frame.zoomed ? Qt.OpenHandCursor : Qt.PointingHandCursor
                        onPressed: (mouse) => {
                            pan.forceActiveFocus()
                            const p = mapToItem(frame, mouse.x, mouse.y)
                            frame.view.imagePressed(p.x, p.y)
                        }
                        onPositionChanged: (mouse) => {
                            const p = mapToItem(frame, mouse.x, mouse.y)
                            frame.view.panMoved(p.x, p.y, (mouse.buttons & Qt.LeftButton) !== 0)
                        }
                        onClicked: frame.view.imageClicked()
                    }
                }
            }
        }

        // The top bar.
        Item {
            x: Theme.spacingXl
            y: Theme.spacingM
            width: parent.width - Theme.spacingXxxl
            height: Theme.controlHeightXxl
            Row {
                objectName: "viewer-sender"
                visible: !frame.zoomed
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.rem * 0.75
                Avatar {
                    size: Theme.avatarSizeL
                    image: frame.view.avatar
                    name: frame.view.senderName
                    colourKey: frame.view.senderId
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "viewer-sender-name"
                        text: frame.view.senderName
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    Text {
                        text: frame.view.timeText
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.rem * 0.75
                Rectangle {
                    visible: !frame.zoomed
                    radius: Theme.rem * 0.5
                    color: Theme.inputBackground
                    width: tools.implicitWidth + Theme.rem * 0.5
                    height: tools.implicitHeight + Theme.rem * 0.5
                    Row {
                        id: tools
                        anchors.centerIn: parent
                        IconButton {
                            objectName: "viewer-zoom"
                            iconName: "zoom-in"
                            iconSize: Theme.iconSizeM
                            label: frame.view.zoomLabel
                            iconColor: Theme.text
                            onClicked: frame.view.zoomClicked()
                        }
                        IconButton {
                            objectName: "viewer-download"
                            iconName: "download"
                            iconSize: Theme.iconSizeM
                            label: frame.view.downloadLabel
                            iconColor: Theme.text
                            onClicked: frame.view.downloadClicked()
                        }
                    }
                }
                IconButton {
                    objectName: "viewer-close"
                    iconName: "close"
                    iconSize: Theme.iconSizeM
                    label: frame.view.closeLabel
                    iconColor: Theme.text
                    onClicked: frame.view.closeClicked()
                }
            }
        }
    }
}
