pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The composer's emoji completion above its field: one row per suggestion (glyph, :shortcode:,
// name), the highlighted one with the "Tab" hint. A click chooses a row without taking the focus
// from the field.
Rectangle {
    id: list
    property EmojiSuggestionsView suggestions: null
    signal chosen(int index)
    readonly property var rows: suggestions ? suggestions.items : []
    readonly property int highlighted: suggestions ? Math.min(suggestions.selected, rows.length - 1) : 0
    readonly property color muted: Theme.mutedText
    objectName: "emoji-autocomplete"
    visible: suggestions !== null && suggestions.open
    height: Math.min(column.implicitHeight + 2 * Theme.rem * 0.25, Theme.suggestionListMaxHeight)
    radius: Theme.rem * 0.5
    color: Theme.cardBackground
    border.width: Theme.borderWidth
    border.color: Theme.darkBorder
    z: 5

    Flickable {
        anchors.fill: parent
        anchors.margins: Theme.rem * 0.25
        contentHeight: column.implicitHeight
        clip: true
        Column {
            id: column
            width: parent.width
            // The name typed and the key that completes it.
            Item {
                width: parent.width
                height: headerText.implicitHeight + Theme.rem * 0.5
                Text {
                    id: headerText
                    objectName: "emoji-autocomplete-header"
                    x: Theme.rem * 0.5
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - hintLabel.implicitWidth - Theme.rem * 1.5
                    elide: Text.ElideRight
                    text: list.suggestions ? list.suggestions.header : ""
                    textFormat: Text.PlainText
                    color: list.muted
                    font.pixelSize: Theme.rem * 0.75
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
                Text {
                    id: hintLabel
                    objectName: "emoji-autocomplete-hint"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.rem * 0.5
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.suggestions ? list.suggestions.hint : ""
                    color: list.muted
                    font.pixelSize: Theme.rem * 0.75
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
            Repeater {
                model: list.rows
                delegate: AbstractButton {
                    id: item
                    required property emojiSuggestionItem modelData
                    required property int index
                    readonly property bool highlighted: index === list.highlighted
                    readonly property string glyph: modelData.glyph
                    objectName: "emoji-autocomplete-item-" + index
                    width: column.width
                    height: Theme.controlHeightLPlus
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.glyph + " " + modelData.name
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.375
                        color: item.highlighted ? Theme.highlightBackground : Theme.cardBackground
                    }
                    contentItem: contentRow
                    Item {
                        id: contentRow
                        Text {
                            id: glyph
                            x: Theme.rem * 0.5
                            width: Theme.controlHeightSm
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: item.modelData.glyph
                            font.family: "Noto Color Emoji"
                            font.pixelSize: Theme.rem * 1.25
                        }
                        Column {
                            anchors.left: glyph.right
                            anchors.leftMargin: Theme.rem * 0.75
                            anchors.right: hint.visible ? hint.left : parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: ":" + item.modelData.shortcode + ":"
                                color: Theme.text
                                font.pixelSize: Theme.rem * 0.875
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: item.modelData.name
                                color: list.muted
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                        Rectangle {
                            id: hint
                            visible: item.highlighted
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.rem * 0.5
                            anchors.verticalCenter: parent.verticalCenter
                            width: hintText.implicitWidth + Theme.rem
                            height: hintText.implicitHeight + Theme.spacingXs
                            radius: Theme.rem * 0.25
                            color: Theme.railBackground
                            Text {
                                id: hintText
                                anchors.centerIn: parent
                                text: "Tab"
                                color: list.muted
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    onClicked: list.chosen(index)
                }
            }
        }
    }
}
