import QtQuick
import Tovren

// A control of the video player: 28 by 28, an 18 px icon, its label as tooltip and spoken name.
IconButton {
    implicitWidth: Theme.controlHeightS
    implicitHeight: Theme.controlHeightS
    iconSize: Theme.iconSizeM
    iconColor: Theme.text
    hoverLit: false
    iconOpacity: enabled ? 1 : 0.45
}
