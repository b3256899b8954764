pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// A message's media outside the timeline rows (a pinned card, the delete confirmation): its
// picture, or the loading or failure text with "Retry preview"; a video's tile, or the player while
// it plays here, then its file line; any other media as its file line with "Download attachment".
// Nothing for a message without media. The buttons' requests go to the owner as signals, which it
// hands to its view.
ColumnLayout {
    id: mediaPreview
    property attachmentPreviewItem preview
    signal openPictureRequested(string eventId)
    signal retryRequested(string eventId)
    signal playRequested(string eventId)
    signal saveRequested(string eventId)
    signal downloadRequested(string eventId)
    // The width the preview fills: its column's, which the callers fill.
    property real availableWidth: parent ? parent.width : 0
    readonly property string eventId: mediaPreview.preview.eventId
    readonly property color muted: Theme.mutedText
    visible: eventId.length > 0
    spacing: Theme.rem * 0.5

    // The picture: as wide as the column, at most 220 px high; a click opens it in the image viewer.
    Item {
        objectName: "message-attachment-" + mediaPreview.eventId
        visible: mediaPreview.preview.picture && mediaPreview.preview.pictureState === "ready"
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? Math.min(Theme.attachmentPreviewMaxHeight, Math.round(width * mediaPreview.preview.aspect)) : 0
        Accessible.role: Accessible.Graphic
        Accessible.name: "Image"
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: mediaPreview.openPictureRequested(mediaPreview.eventId) }
        Image {
            anchors.fill: parent
            visible: source != ""
            source: mediaPreview.preview.pictureUrl
            sourceSize.width: parent.width * Screen.devicePixelRatio
            sourceSize.height: 220 * Screen.devicePixelRatio
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            asynchronous: true
        }
        // An encrypted picture, which only memory holds.
        MessagePictureView {
            anchors.fill: parent
            visible: hasPicture
            picture: mediaPreview.preview.decryptedPicture !== undefined ? mediaPreview.preview.decryptedPicture : null
        }
    }
    Text {
        objectName: "attachment-preview-failed"
        visible: mediaPreview.preview.picture && mediaPreview.preview.pictureState === "failed"
        Layout.fillWidth: true
        text: "Image preview could not load."
        wrapMode: Text.Wrap
        color: Theme.failureText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    TextButton {
        objectName: "retry-preview-" + mediaPreview.eventId
        visible: mediaPreview.preview.picture && mediaPreview.preview.pictureState === "failed"
        text: "Retry preview"
        onClicked: mediaPreview.retryRequested(mediaPreview.eventId)
    }
    Text {
        objectName: "attachment-preview-loading"
        visible: mediaPreview.preview.picture && mediaPreview.preview.pictureState === "loading"
        Layout.fillWidth: true
        text: "Loading image preview…"
        color: mediaPreview.muted
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }

    // A video: its tile, or the player while this message's video plays here. The player takes the
    // tile's place and size, so a narrow card shrinks both alike.
    BoundLoader {
        id: video
        active: mediaPreview.preview.video
        visible: active
        readonly property VideoPlayer player: active && mediaPreview.preview.player ? mediaPreview.preview.player : null
        readonly property real tileWidth: active ? mediaPreview.preview.tile.tileWidth : 0
        // The fit follows the width the preview is given, not the one its own layout hands out:
        // a size changed while the layout arranges its items would be ignored until the next change.
        readonly property real fit: Math.min(1, mediaPreview.availableWidth / Math.max(1, tileWidth))
        Layout.preferredWidth: Math.floor(tileWidth * fit)
        Layout.preferredHeight: active ? Math.floor(mediaPreview.preview.tile.tileHeight * fit) : 0
        sourceComponent: player ? inlinePlayer : videoTile
    }
    Component {
        id: inlinePlayer
        VideoPlayerView { player: video.player }
    }
    Component {
        id: videoTile
        VideoTile {
            eventId: mediaPreview.eventId
            attachment: mediaPreview.preview.tile
            stillUrl: mediaPreview.preview.thumbnailUrl
            stillPicture: mediaPreview.preview.thumbnailPicture === undefined ? null : mediaPreview.preview.thumbnailPicture
            onPlay: mediaPreview.playRequested(mediaPreview.eventId)
            onSave: mediaPreview.saveRequested(mediaPreview.eventId)
        }
    }

    // The file line: the file's name, or its kind, and the download.
    Text {
        objectName: "attachment-preview-name"
        visible: mediaPreview.preview.fileLine
        Layout.fillWidth: true
        text: mediaPreview.preview.fileText
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        color: mediaPreview.muted
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    TextButton {
        objectName: "download-attachment-" + mediaPreview.eventId
        visible: mediaPreview.preview.fileLine
        text: "Download attachment"
        onClicked: mediaPreview.downloadRequested(mediaPreview.eventId)
    }
}
