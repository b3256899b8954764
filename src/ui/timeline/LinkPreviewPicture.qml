import QtQuick
import QtQuick.Layouts

// The picture of a link preview: at the size the row computed when its dimensions are known (never
// enlarged), else the picture's own size within the box; a picture that does not decode stays empty.
// A click on it opens it in the image viewer.
Item {
    id: box
    property alias source: picture.source
    property bool sizeKnown: false
    property real pictureWidth: 0
    property real pictureHeight: 0
    property real maxWidth: 400
    property real maxHeight: 300
    signal clicked()
    readonly property real natural: picture.implicitWidth > 0 && picture.implicitHeight > 0
                                    ? Math.min(1, maxWidth / picture.implicitWidth, maxHeight / picture.implicitHeight) : 0
    // A column narrower than the box shrinks the picture, its shape kept.
    readonly property real fit: sizeKnown && pictureWidth > 0 ? Math.min(1, maxWidth / pictureWidth) : 1
    implicitWidth: sizeKnown ? pictureWidth * fit : picture.implicitWidth * natural
    implicitHeight: sizeKnown ? pictureHeight * fit : picture.implicitHeight * natural
    Layout.preferredWidth: implicitWidth
    Layout.preferredHeight: implicitHeight
    Image {
        id: picture
        objectName: "link-preview-image"
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        // The press stays with the picture: it neither selects nor drags the row.
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onTapped: box.clicked()
        }
    }
}
