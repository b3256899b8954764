import QtQuick
import Tovren

// A person's, room's or space's picture; the generated initials tile while there is none.
Item {
    id: avatar
    // The picture (none, undefined or null: the generated tile), handed straight to the view that
    // draws it: held as a script value, each new picture a list hands its rows would make one.
    property alias image: picture.image
    // The view itself, for an owner that hands it pictures from C++ (MessageRowItem).
    readonly property AvatarView view: picture
    // The generated tile's own: a list handing its rows new people writes no script string for it.
    property alias name: generated.name
    // A person's user id: the tile's colour follows it, so that a person has one colour wherever
    // they are drawn (without it the colour follows the name).
    property alias colourKey: generated.colourKey
    // The letter, when it is not the name's own initial.
    property alias initial: generated.text
    property real size: Theme.avatarSize
    property bool circular: true
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    AvatarView {
        id: picture
        anchors.fill: parent
        visible: hasImage
        circular: avatar.circular
    }
    GeneratedAvatar {
        id: generated
        anchors.fill: parent
        visible: !picture.hasImage
        circular: avatar.circular
    }
}
