import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// One quick action of the sidebar: an icon box with its glyph (or icon) and the label. One whose
// target is not built yet is drawn disabled and says why in its tooltip.
Item {
    id: row
    property string actionId: ""
    property string glyph: ""
    property string iconName: ""
    property string label: ""
    property bool available: true
    property string tooltip: ""
    signal chosen(string actionId)
    implicitHeight: action.implicitHeight

    AbstractButton {
        id: action
        objectName: row.actionId
        readonly property string tooltip: row.tooltip
        width: parent.width
        implicitHeight: Math.max(Theme.controlHeightXs, content.implicitHeight) + padding * 2
        padding: Theme.rem * 0.5
        enabled: row.available
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: row.label
        Accessible.description: row.tooltip
        onClicked: row.chosen(row.actionId)
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: Rectangle {
            radius: Theme.rem * 0.375
            color: action.hovered ? Theme.rowHover : "transparent"
            border.width: action.visualFocus ? Theme.focusRingWidth : 0
            border.color: Theme.accent
        }
        contentItem: content
        RowLayout {
            id: content
            spacing: Theme.rem * 0.5
            opacity: action.enabled ? 1.0 : 0.52
            Rectangle {
                Layout.preferredWidth: Theme.controlHeightXs
                Layout.preferredHeight: Theme.controlHeightXs
                radius: Theme.rem * 0.375
                color: Theme.inputBackground
                Text {
                    visible: row.glyph.length > 0
                    anchors.centerIn: parent
                    text: row.glyph
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Icon {
                    visible: row.iconName.length > 0
                    anchors.centerIn: parent
                    name: row.iconName
                    size: Theme.iconSizeS
                    color: Theme.text
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.label
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
    }
    // A disabled action takes no hover of its own; the row shows why it is disabled. The bubble is
    // made when the row is first hovered: the sidebar's first frame shows none of them.
    HoverHandler { id: rowHover }
    LazyTooltip { idName: row.actionId; text: row.tooltip; shown: rowHover.hovered }
}
