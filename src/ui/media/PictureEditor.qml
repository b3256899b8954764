import QtQuick
import QtQuick.Layouts
import Tovren

// "Edit Image": the user drags the picture (or moves it with the arrow keys) behind a round or
// rounded-square window and zooms with the slider, then applies, which cuts, scales and uploads
// the square. While it uploads every control is disabled.
ModalDialogFrame {
    id: frame
    required property PictureEditorView view
    layerId: "image-editor"
    title: "Edit Image"

    // Reported after the current update step (the layer is made inside one).
    function reportViewport() { view.reportViewport(width, height) }
    onWidthChanged: reportLater.start()
    onHeightChanged: reportLater.start()
    Component.onCompleted: { reportLater.start(); cropPan.forceActiveFocus() }
    Timer { id: reportLater; interval: 0; onTriggered: frame.reportViewport() }

    // The container: a drag that started in the crop area goes on when the pointer leaves it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        onPositionChanged: (mouse) => frame.view.cropDragged(mouse.x, mouse.y, mouse.buttons === Qt.LeftButton)
        onReleased: frame.view.cropReleased()
    }

    Rectangle {
        id: card
        objectName: "image-editor-card"
        width: frame.view.cardWidth + 2 * Theme.spacingXxl
        height: Math.min(column.implicitHeight + Theme.rem * 3, frame.height)
        anchors.centerIn: parent
        radius: Theme.rem * 0.75
        color: Theme.panelBackground
        clip: true

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: Theme.rem * 1.5
            spacing: Theme.rem * 1.25

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "Edit Image"
                    color: Theme.text
                    font.pixelSize: Theme.rem * 1.125
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                TextButton {
                    objectName: "close-image-editor"
                    text: "Close"
                    enabled: !frame.view.busy
                    onClicked: frame.view.discard()
                }
            }

            Rectangle {
                id: cropPan
                objectName: "image-crop-pan"
                Layout.preferredWidth: frame.view.cardWidth
                Layout.preferredHeight: frame.view.side + Theme.cropMargin
                radius: Theme.rem * 0.5
                color: Theme.inputBackground
                clip: true
                activeFocusOnTab: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Image crop position"
                Accessible.description: "Drag to reposition, or use the arrow keys"
                border.width: activeFocus ? Theme.focusRingWidth : 0
                border.color: Theme.accent
                Keys.onPressed: (event) => {
                    const shift = (event.modifiers & Qt.ShiftModifier) !== 0
                    const direction = event.key === Qt.Key_Up ? 0 : event.key === Qt.Key_Down ? 1
                                    : event.key === Qt.Key_Left ? 2 : event.key === Qt.Key_Right ? 3 : -1
                    if (direction < 0) return
                    frame.view.cropKey(direction, shift)
                    event.accepted = true
                }

                MessagePictureView {
                    x: frame.view.pictureX
                    y: frame.view.pictureY
                    width: frame.view.pictureWidth
                    height: frame.view.pictureHeight
                    opacity: 0.35
                    picture: frame.view.preview
                }
                // The crop window: the picture again at full opacity, clipped to the window's shape.
                Rectangle {
                    id: window
                    x: frame.view.cropX
                    y: frame.view.cropY
                    width: frame.view.side
                    height: frame.view.side
                    radius: Math.min(frame.view.cornerRadius, width / 2)
                    color: Theme.inputBackground
                    CropWindowPicture {
                        objectName: "image-crop-picture"
                        anchors.fill: parent
                        picture: frame.view.preview
                        radius: window.radius
                        pictureRect: Qt.rect(frame.view.pictureX - frame.view.cropX, frame.view.pictureY - frame.view.cropY,
                                             frame.view.pictureWidth, frame.view.pictureHeight)
                    }
                }
                Rectangle {
                    objectName: "image-crop-window"
                    x: frame.view.cropX
                    y: frame.view.cropY
                    width: frame.view.side
                    height: frame.view.side
                    radius: window.radius
                    color: "transparent"
                    border.width: Theme.borderWidthThick
                    border.color: Theme.text
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.OpenHandCursor
                    onPressed: (mouse) => {
                        cropPan.forceActiveFocus()
                        const p = mapToItem(frame, mouse.x, mouse.y)
                        frame.view.cropPressed(p.x, p.y)
                    }
                    onPositionChanged: (mouse) => {
                        const p = mapToItem(frame, mouse.x, mouse.y)
                        frame.view.cropDragged(p.x, p.y, mouse.buttons === Qt.LeftButton)
                    }
                    onReleased: frame.view.cropReleased()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.rem * 0.75
                Text {
                    text: "Zoom"
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Text {
                    visible: frame.view.busy
                    Layout.fillWidth: true
                    text: "Uploading…"
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                AccessibleSlider {
                    objectName: "avatar-zoom"
                    visible: !frame.view.busy
                    Layout.fillWidth: true
                    label: "Image zoom"
                    sliderState: frame.view.zoomSlider
                }
                Text {
                    objectName: "image-editor-zoom-percent"
                    Layout.preferredWidth: Theme.controlHeightXl
                    text: frame.view.percent
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
            }

            Text {
                Layout.fillWidth: true
                text: "Drag to reposition. Uploaded as a still image."
                wrapMode: Text.Wrap
                color: Theme.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "image-editor-error"
                visible: frame.view.error.length > 0
                Layout.fillWidth: true
                text: frame.view.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.errorText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }

            RowLayout {
                Layout.fillWidth: true
                TextButton {
                    objectName: "reset-image-editor"
                    text: "Reset"
                    enabled: !frame.view.busy
                    onClicked: frame.view.reset()
                    contentItem: Text {
                        text: "Reset"
                        color: Theme.accent
                        font.pixelSize: Theme.rem * 0.875
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "cancel-image-editor"
                    text: "Cancel"
                    enabled: !frame.view.busy
                    onClicked: frame.view.discard()
                }
                TextButton {
                    objectName: "apply-image-editor"
                    text: frame.view.applyLabel
                    enabled: !frame.view.busy
                    onClicked: frame.view.apply()
                    background: Rectangle {
                        radius: Theme.rem * 0.375
                        color: Theme.accent
                    }
                    contentItem: Text {
                        text: frame.view.applyLabel
                        color: Theme.railBackground
                        font.pixelSize: Theme.rem * 0.875
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
