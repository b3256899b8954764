import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// One option of a single-choice list of the creation form: a room type (with its icon, and a check
// mark when chosen) or an access (with a check circle on its left, like a radio button).
AbstractButton {
    id: card
    property string elementId: ""
    property string cardTitle: ""
    property string cardDescription: ""
    property string iconName: ""
    property bool selected: false
    objectName: elementId
    padding: Theme.rem * 0.75
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: cardTitle
    Accessible.description: cardDescription
    Accessible.checkable: true
    Accessible.checked: selected
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    readonly property color mutedColor: Theme.mutedText
    background: Rectangle {
        radius: Theme.rem * 0.375
        border.width: card.visualFocus ? Theme.focusRingWidth : Theme.borderWidth
        border.color: card.selected || card.visualFocus ? Theme.accent : Theme.border
        color: card.selected ? Theme.accentTint : Theme.inputBackground
    }
    contentItem: RowLayout {
        spacing: Theme.rem * 0.75
        Rectangle {
            visible: card.iconName.length === 0
            Layout.preferredWidth: Theme.controlHeightS
            Layout.preferredHeight: Theme.controlHeightS
            radius: Theme.radiusXxlPlus
            color: "transparent"
            border.width: Theme.borderWidth
            border.color: card.selected ? Theme.accent : Theme.choiceBorder
            Text {
                anchors.centerIn: parent
                text: card.selected ? "✓" : ""
                color: card.selected ? Theme.accent : card.mutedColor
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
        Icon {
            visible: card.iconName.length > 0
            name: card.iconName
            size: Theme.iconSizeXl
            color: card.selected ? Theme.accent : card.mutedColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingXxs
            Text {
                Layout.fillWidth: true
                text: card.cardTitle
                font.weight: Font.DemiBold
                color: Theme.text
                font.pixelSize: Theme.rem
                font.family: Theme.fontFamily
            }
            Text {
                Layout.fillWidth: true
                text: card.cardDescription
                wrapMode: Text.Wrap
                color: card.mutedColor
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
        Text {
            visible: card.iconName.length > 0 && card.selected
            text: "✓"
            color: Theme.accent
            font.pixelSize: Theme.rem
            font.family: Theme.fontFamily
        }
    }
}
