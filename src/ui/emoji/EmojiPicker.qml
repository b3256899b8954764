pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The emoji picker: search box, category tabs, the titled grid, the hint and the skin-tone buttons.
// It floats over the list from the place it is made at; a click on an emoji goes to the picker
// view, which toggles the reaction or fills the composer.
Item {
    id: host
    property EmojiPickerView picker: null
    // "composer", or "reaction-" and the row's place.
    property string suffix: "composer"
    // Opens upwards from where it is made (the composer's), else downwards.
    property bool above: false
    // The composer's caret, where a picked emoji goes in (-1: a reaction picker).
    property int caret: -1
    // The widest the panel may be: a narrow composer shrinks it (its right edge stays in place).
    property real maxWidth: 410
    readonly property color muted: Theme.mutedText
    readonly property string glyphFont: "Noto Color Emoji"

    Popup {
        id: popup
        visible: true
        x: -width
        y: host.above ? -height : 0
        margins: Theme.spacingM
        width: Math.max(0, Math.min(Theme.emojiPickerWidth, host.maxWidth))
        height: Theme.emojiPickerHeight
        padding: Theme.rem * 0.5
        closePolicy: Popup.NoAutoClose
        focus: true
        background: Rectangle {
            objectName: "emoji-picker-" + host.suffix
            radius: Theme.rem * 0.5
            border.width: Theme.borderWidth
            border.color: Theme.darkBorder
            color: Theme.cardBackground
        }
        contentItem: pickerContent
    }
    // The popup's content, declared beside it so that its parts may be named (a named part would
    // make the popup's deferred content at once anyway); it stands in the popup's own item, where
    // the background stands.
    Column {
        id: pickerContent
        parent: popup.background.parent
        spacing: Theme.rem * 0.5

        Rectangle {
            width: parent.width
            height: Theme.controlHeightM
            radius: Theme.rem * 0.375
            color: Theme.railBackground
            Text {
                id: lens
                x: Theme.rem * 0.5
                anchors.verticalCenter: parent.verticalCenter
                text: "⌕"
                color: host.muted
                font.pixelSize: Theme.rem * 0.875
            }
            TextField {
                id: search
                objectName: "emoji-search-" + host.suffix
                anchors.left: lens.right
                anchors.right: parent.right
                anchors.leftMargin: Theme.spacingXs
                anchors.rightMargin: Theme.rem * 0.5
                anchors.verticalCenter: parent.verticalCenter
                focus: true
                background: null
                color: Theme.text
                placeholderText: host.picker && host.picker.searchInput ? host.picker.searchInput.placeholder : ""
                placeholderTextColor: host.muted
                font.pixelSize: Theme.fontSize
                font.family: Theme.fontFamily
                Accessible.name: placeholderText
                text: host.picker && host.picker.searchInput ? host.picker.searchInput.text : ""
                onTextEdited: {
                    const input = host.picker ? host.picker.searchInput : null
                    if (input && input.text !== text) input.edited(text)
                }
            }
        }

        Row {
            id: tabs
            width: parent.width
            height: Theme.controlHeightMs
            readonly property var list: host.picker ? host.picker.categories : []
            spacing: list.length > 1 ? (width - list.length * Theme.controlHeightMs) / (list.length - 1) : 0
            Repeater {
                model: tabs.list
                delegate: AbstractButton {
                    id: tab
                    required property emojiCategoryItem modelData
                    required property int index
                    objectName: "emoji-category-" + host.suffix + "-" + index
                    width: Theme.controlHeightMs
                    height: Theme.controlHeightMs
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.25
                        color: tab.modelData.selected || tab.hovered ? Hover.bg35373c : "transparent"
                        Rectangle {
                            visible: tab.modelData.selected
                            x: Theme.spacingS
                            width: parent.width - Theme.spacingL
                            height: Theme.spacingXxs
                            y: parent.height - height
                            radius: Theme.radiusHairline
                            color: Theme.accent
                        }
                    }
                    contentItem: Text {
                        text: tab.modelData.icon
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: host.glyphFont
                        font.pixelSize: Theme.rem
                        color: tab.modelData.selected || tab.hovered ? Theme.text : host.muted
                    }
                    onClicked: if (host.picker) host.picker.selectCategory(modelData.group)
                    LazyTooltip { text: tab.modelData.title; shown: tab.hovered }
                }
            }
        }

        Text {
            objectName: "emoji-title-" + host.suffix
            width: parent.width
            height: Theme.emojiHeadingHeight
            leftPadding: Theme.rem * 0.25
            verticalAlignment: Text.AlignVCenter
            text: host.picker ? host.picker.title : ""
            color: host.muted
            font.pixelSize: Theme.rem * 0.75
            font.weight: Font.Bold
            font.family: Theme.fontFamily
        }

        Item {
            width: parent.width
            height: Math.max(0, parent.height - Theme.controlHeightM - Theme.controlHeightMs - Theme.emojiHeadingHeight - Theme.emojiPickerFooterHeight - 4 * parent.spacing)
            GridView {
                id: grid
                objectName: "emoji-grid-scroll-" + host.suffix
                anchors.fill: parent
                clip: true
                cellWidth: 42
                cellHeight: 42
                boundsBehavior: Flickable.StopAtBounds
                model: host.picker ? host.picker.cells : []
                ScrollBar.vertical: ScrollBar {}
                delegate: AbstractButton {
                    id: cell
                    required property emojiCellItem modelData
                    required property int index
                    objectName: "emoji-picker-item-" + host.suffix + "-" + index
                    // The user's own reaction with this emoji on the target message.
                    readonly property bool highlighted: modelData.highlighted
                    width: Theme.controlHeightL
                    height: Theme.controlHeightL
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.tooltip
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.25
                        border.width: Theme.borderWidth
                        border.color: cell.highlighted ? Theme.accent : Theme.cardBackground
                        color: cell.highlighted ? Theme.accentTint
                                                          : (cell.hovered ? Hover.bg35373c : Theme.cardBackground)
                    }
                    contentItem: Text {
                        text: cell.modelData.glyph
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: host.glyphFont
                        font.pixelSize: Theme.rem * 1.25
                    }
                    onClicked: if (host.picker) host.picker.pick(modelData.glyph, host.caret)
                    LazyTooltip { text: cell.modelData.tooltip; shown: cell.hovered }
                }
            }
            Column {
                visible: grid.count === 0
                anchors.centerIn: parent
                spacing: Theme.rem * 0.5
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "⌕"
                    color: host.muted
                    font.pixelSize: Theme.rem * 1.875
                }
                Text {
                    objectName: "emoji-empty-" + host.suffix
                    text: host.picker ? host.picker.emptyText : ""
                    color: host.muted
                    font.pixelSize: Theme.fontSize
                    font.family: Theme.fontFamily
                }
            }
        }

        Rectangle {
            width: parent.width
            height: Theme.emojiPickerFooterHeight
            color: "transparent"
            Rectangle {
                width: parent.width
                height: Theme.hairline
                color: Theme.separator
            }
            Text {
                x: Theme.rem * 0.25
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Theme.spacingXs
                text: host.picker ? host.picker.hint : ""
                color: host.muted
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: Theme.rem * 0.25
                anchors.bottom: parent.bottom
                spacing: Theme.spacingXxs
                Repeater {
                    model: host.picker ? host.picker.tones : []
                    delegate: AbstractButton {
                        id: toneButton
                        required property skinToneItem modelData
                        required property int index
                        objectName: "emoji-tone-" + host.suffix + "-" + index
                        width: Theme.controlHeightS
                        height: Theme.controlHeightS
                        hoverEnabled: true
                        focusPolicy: Qt.TabFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: "Skin tone " + index
                        Accessible.checked: modelData.selected
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        background: Rectangle {
                            radius: Theme.rem * 0.25
                            color: toneButton.modelData.selected ? Theme.selectedChip
                                                                 : (toneButton.hovered ? Hover.bg35373c : Theme.cardBackground)
                        }
                        contentItem: Text {
                            text: toneButton.modelData.glyph
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.family: host.glyphFont
                            font.pixelSize: Theme.rem
                        }
                        onClicked: if (host.picker) host.picker.selectSkinTone(index)
                    }
                }
            }
        }
    }
}
