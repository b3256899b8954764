import QtQuick
import Tovren

// A one-line notice of a conversation's or a call's encryption: the state's icon and label in the
// state's colour, its accessible name the label, and hovering it shows what the state means.
Item {
    id: notice
    // An `EncryptionState`: 0 not encrypted, 1 encrypted, 2 unknown.
    property int encryption: 2
    property real fontSize: Theme.rem * 0.75
    // A warning in words in place of the state's label, wrapped over up to three lines.
    property string message: ""
    readonly property string label: message.length > 0 ? message : Labels.encryptionLabel(notice.encryption)
    readonly property string text: notice.visible ? notice.label : ""  // what it reads, as a text item's (nothing while hidden)
    readonly property string tooltip: Labels.encryptionNoticeTooltip(notice.encryption)
    readonly property color colour: Labels.encryptionColour(notice.encryption, Theme.highContrast)
    readonly property string iconName: Labels.encryptionIcon(notice.encryption)
    readonly property bool hovered: hover.hovered
    implicitWidth: icon.width + gap.width + text.implicitWidth
    implicitHeight: Math.max(icon.height, text.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: notice.label
    Accessible.description: notice.tooltip

    Icon {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
        name: notice.iconName
        size: Theme.iconSizeS
        color: notice.colour
    }
    Item { id: gap; x: icon.width; width: Theme.rem * 0.5 }
    Text {
        id: text
        anchors.verticalCenter: parent.verticalCenter
        x: icon.width + gap.width
        width: Math.max(0, notice.width - x)
        text: notice.label
        elide: Text.ElideRight
        wrapMode: notice.message.length > 0 ? Text.WordWrap : Text.NoWrap
        maximumLineCount: notice.message.length > 0 ? 3 : 1
        color: notice.message.length > 0 ? Theme.mutedText : notice.colour
        font.pixelSize: notice.fontSize
        font.family: Theme.fontFamily
    }
    HoverHandler { id: hover }
    LazyTooltip {
        text: notice.tooltip
        shown: hover.hovered
    }
}
