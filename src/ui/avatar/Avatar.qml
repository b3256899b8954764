import QtQuick
import Tovren

// A person's, room's or space's picture; the generated initials tile while there is none.
Item {
    id: avatar
    property var image: undefined
    // The generated tile's own: a list handing its rows new people writes no script string for it.
    property alias name: generated.name
    property real size: 32
    property bool circular: true
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    AvatarView {
        anchors.fill: parent
        visible: avatar.image !== undefined && avatar.image !== null
        image: avatar.image === undefined ? null : avatar.image
        circular: avatar.circular
    }
    GeneratedAvatar {
        id: generated
        anchors.fill: parent
        visible: avatar.image === undefined || avatar.image === null
        circular: avatar.circular
    }
}
