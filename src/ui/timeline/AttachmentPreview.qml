import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Tovren

// A message's media outside the timeline rows (a pinned card, the delete confirmation): its
// picture, or the loading or failure text with "Retry preview"; a video's tile, or the player while
// it plays here, then its file line; any other media as its file line with "Download attachment".
// Nothing for a message without media. `actions` carries the buttons' invokables.
ColumnLayout {
    id: attachment
    property var preview: ({})
    property QtObject actions: null
    readonly property string eventId: attachment.attachment.eventId !== undefined ? attachment.attachment.eventId : ""
    readonly property color muted: Theme.highContrast ? "#D5D5D5" : "#949BA4"
    visible: eventId.length > 0
    spacing: Theme.rem * 0.5

    // The picture: as wide as the column, at most 220 px high; a click opens it in the image viewer.
    Item {
        objectName: "message-attachment-" + attachment.eventId
        visible: attachment.preview.picture === true && attachment.preview.pictureState === "ready"
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? Math.min(220, Math.round(width * attachment.preview.aspect)) : 0
        Accessible.role: Accessible.Graphic
        Accessible.name: "Image"
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: if (attachment.actions) attachment.actions.openPreviewPicture(attachment.eventId) }
        Image {
            anchors.fill: parent
            visible: source.toString().length > 0
            source: attachment.preview.pictureUrl !== undefined ? attachment.preview.pictureUrl : ""
            sourceSize: Qt.size(parent.width * Screen.devicePixelRatio, 220 * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            asynchronous: true
        }
        // An encrypted picture, which only memory holds.
        MessagePictureView {
            anchors.fill: parent
            visible: hasPicture
            picture: attachment.preview.decryptedPicture !== undefined ? attachment.preview.decryptedPicture : null
        }
    }
    Text {
        objectName: "attachment-preview-failed"
        visible: attachment.preview.picture === true && attachment.preview.pictureState === "failed"
        Layout.fillWidth: true
        text: "Image preview could not load."
        wrapMode: Text.Wrap
        color: "#F28B82"
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    TextButton {
        objectName: "retry-preview-" + attachment.eventId
        visible: attachment.preview.picture === true && attachment.preview.pictureState === "failed"
        text: "Retry preview"
        onClicked: if (attachment.actions) attachment.actions.retryPreview(attachment.eventId)
    }
    Text {
        objectName: "attachment-preview-loading"
        visible: attachment.preview.picture === true && attachment.preview.pictureState === "loading"
        Layout.fillWidth: true
        text: "Loading image preview…"
        color: attachment.muted
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }

    // A video: its tile, or the player while this message's video plays here.
    Loader {
        id: video
        active: attachment.preview.video === true
        visible: active
        readonly property QtObject player: active && attachment.preview.player ? attachment.preview.player : null
        readonly property real tileWidth: active ? attachment.preview.tile.tileWidth : 0
        readonly property real fit: Math.min(1, attachment.width / Math.max(1, tileWidth))
        Layout.preferredWidth: player && item ? item.implicitWidth : Math.floor(tileWidth * fit)
        Layout.preferredHeight: player && item ? item.implicitHeight
                                               : (active ? Math.floor(attachment.preview.tile.tileHeight * fit) : 0)
        sourceComponent: player ? inlinePlayer : videoTile
    }
    Component {
        id: inlinePlayer
        VideoPlayerView { player: video.player }
    }
    Component {
        id: videoTile
        VideoTile {
            eventId: attachment.eventId
            attachment: attachment.preview.tile
            stillUrl: attachment.preview.thumbnailUrl
            stillPicture: attachment.preview.thumbnailPicture === undefined ? null : attachment.preview.thumbnailPicture
            onPlay: if (attachment.actions) attachment.actions.playPreviewVideo(attachment.eventId)
            onSave: if (attachment.actions) attachment.actions.savePreviewVideo(attachment.eventId)
        }
    }

    // The file line: the file's name, or its kind, and the download.
    Text {
        objectName: "attachment-preview-name"
        visible: attachment.preview.fileLine === true
        Layout.fillWidth: true
        text: attachment.preview.fileText !== undefined ? attachment.preview.fileText : ""
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        color: attachment.muted
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    TextButton {
        objectName: "download-attachment-" + attachment.eventId
        visible: attachment.preview.fileLine === true
        text: "Download attachment"
        onClicked: if (attachment.actions) attachment.actions.downloadAttachment(attachment.eventId)
    }
}
