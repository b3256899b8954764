import QtQuick
import Tovren

// The mark over a channel icon's top-right corner while its conversation is not known to be
// end-to-end encrypted: amber when it is not encrypted, grey when its state is not known yet.
Item {
    id: mark
    objectName: "encryption-warning-mark"
    // An `EncryptionState`: 0 not encrypted, 1 encrypted, 2 unknown.
    property int encryption: 1
    readonly property color colour: Labels.encryptionWarning(mark.encryption, Theme.highContrast)
    visible: mark.colour.a > 0
    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.topMargin: -Theme.warningMarkOutset
    anchors.rightMargin: -Theme.warningMarkOutset
    width: Theme.warningMarkSize
    height: Theme.warningMarkSize
    Icon { anchors.fill: parent; name: "warning-filled"; size: Theme.warningMarkSize; color: mark.colour }
    Icon { anchors.fill: parent; name: "warning-mark"; size: Theme.warningMarkSize; color: Theme.sidebarBackground }
}
