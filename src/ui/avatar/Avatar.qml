import QtQuick
import Tovren

// A person's, room's or space's picture; the generated initials tile while there is none.
Item {
    id: avatar
    property var image: undefined
    property string name: ""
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
        anchors.fill: parent
        visible: avatar.image === undefined || avatar.image === null
        name: avatar.name
        circular: avatar.circular
    }
}
