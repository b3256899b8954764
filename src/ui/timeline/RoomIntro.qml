import QtQuick
import Tovren

// The start of a conversation: its avatar, the welcome title, a direct chat's partner id, one line
// of text and, for a channel the user may change, "Edit Channel".
Column {
    id: intro
    required property TimelineView view
    readonly property roomIntroItem record: view.intro
    objectName: "room-intro"
    visible: record.shown
    spacing: Theme.spacingS
    readonly property color primaryText: Theme.text
    readonly property color mutedText: Theme.mutedText

    Item {
        objectName: "room-intro-avatar"
        width: Theme.introAvatarSize
        height: Theme.introAvatarSize
        // A channel: "#" on its tile.
        Rectangle {
            anchors.fill: parent
            visible: !intro.record.direct
            radius: width / 2
            color: Theme.inputBackground
            Text {
                anchors.centerIn: parent
                text: "#"
                color: intro.primaryText
                font.pixelSize: Theme.fontSizeDisplayM
                font.family: Theme.fontFamily
            }
        }
        AvatarView {
            anchors.fill: parent
            visible: intro.record.direct && intro.record.image !== undefined && intro.record.image !== null
            image: intro.record.image === undefined ? null : intro.record.image
            circular: true
            background: Theme.fixedRaised
        }
        GeneratedAvatar {
            anchors.fill: parent
            visible: intro.record.direct && (intro.record.image === undefined || intro.record.image === null)
            text: intro.record.initial
            tileColor: intro.record.tileColour
            letterColor: Theme.strongText
            circular: true
        }
    }
    Text {
        objectName: "room-intro-title"
        // A long room name is cut at the column's edge rather than running past it; one line
        // whatever the width, so the rows below never move as the width settles.
        width: intro.width
        elide: Text.ElideRight
        text: intro.record.title
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: intro.primaryText
        font.pixelSize: Theme.fontSizeXxl
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    Text {
        visible: text.length > 0
        text: intro.record.userIdLine
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: intro.mutedText
        font.pixelSize: Theme.fontSize
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "room-intro-text"
        width: intro.width
        elide: Text.ElideRight
        text: intro.record.text
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: intro.mutedText
        font.pixelSize: Theme.fontSize
        font.family: Theme.fontFamily
    }
    TextButton {
        id: edit
        objectName: "intro-edit-channel"
        visible: intro.record.showEdit
        enabled: intro.record.editEnabled
        text: "Edit Channel"
        tooltip: intro.record.editTooltip
        onClicked: intro.view.editRoomSettings()
    }
}
