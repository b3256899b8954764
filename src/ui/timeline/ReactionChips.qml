pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A message's reactions under its body: one chip per key with its count, the user's own keys
// highlighted; a click adds or takes back the user's reaction with that key. The button after
// them opens the emoji picker for the message.
Flow {
    id: chips
    // The row whose message's reactions these are: it holds the chips' values (MessageRowItem).
    property MessageRowItem messageRow: null
    property TimelineView view: null
    readonly property int count: messageRow ? messageRow.reactionCount : 0
    spacing: Theme.spacingTiny
    topPadding: Theme.spacingXsPlus
    bottomPadding: Theme.spacingS

    // As many chips as the most keys this row has shown: a row handed a message with fewer keys
    // (or none, while the part waits hidden) hides the chips it does not need and keeps them, so
    // scrolling only changes chip texts and never makes or drops chips.
    Repeater {
        model: chips.messageRow ? chips.messageRow.reactionChipsMade : 0
        delegate: AbstractButton {
            id: chip
            required property int index
            readonly property bool used: index < chips.count
            // A hidden chip keeps the reaction it showed last: giving it back a key it drew before
            // costs no new text layout (colour emoji glyphs are costly to lay out and draw).
            readonly property ReactionChipValue reaction: chips.messageRow.reactionChip(index)
            visible: used
            // A chip kept hidden, or in the hidden part of a row handed a message without
            // reactions, answers to no reaction's name: the chip's value names its items
            // (ReactionChipValue), so a hand-over makes no script string for the names.
            Component.onCompleted: reaction.nameItems(chip, keyText, keyPicture, countText)
            height: Theme.controlHeightSm
            implicitWidth: content.implicitWidth + Theme.spacingLPlus
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: reaction.tooltip
            background: Rectangle {
                radius: Theme.rem * 0.375
                border.width: Theme.borderWidth
                border.color: chip.reaction.mine ? Theme.accent : Theme.chipBorder
                color: chip.hovered ? Hover.choice315f52(chip.reaction.mine) : (chip.reaction.mine ? Theme.accentTint : Theme.chipBackground)
            }
            contentItem: contentRow
            Item {
                id: contentRow
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: Theme.spacingS
                    // The key's emoji from a picture made once per key (EmojiKeyView): laying out
                    // a colour emoji glyph costs the font engine a glyph load every time.
                    EmojiKeyView {
                        id: keyText
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !chip.reaction.picture
                        text: chip.reaction.custom ? "Custom emoji" : chip.reaction.shownKey
                        family: chip.reaction.custom ? Theme.fontFamily : "Noto Color Emoji"
                        pixelSize: Theme.rem
                        color: Theme.text
                    }
                    // A custom key's picture, from the window's picture cache once it arrived.
                    AvatarView {
                        id: keyPicture
                        anchors.verticalCenter: parent.verticalCenter
                        visible: chip.reaction.picture
                        width: visible ? Theme.avatarSizeXs : 0
                        height: Theme.avatarSizeXs
                        circular: false
                        // Handed on as it is (none draws nothing): no script value is made of it.
                        image: chip.reaction.image
                    }
                    Text {
                        id: countText
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.reaction.count
                        color: chip.reaction.mine ? Theme.accentBright : Theme.secondaryText
                        font.pixelSize: Theme.rem * 0.875
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
            onClicked: if (chips.view) chips.view.toggleReaction(chips.messageRow.rowKey, reaction.key)
            // Who reacted, beside the reaction drawn large; made the first time the chip is hovered.
            // The bubble stands on a point at the chip's corner.
            Item { id: tooltipPlace }
            BoundPopupLoader {
                readonly property bool shown: chip.hovered
                onShownChanged: if (shown) active = true
                sourceComponent: ReactionTooltip {
                    parent: tooltipPlace
                    idName: chip.objectName
                    reaction: chip.reaction
                    visible: false
                    Component.onCompleted: visible = Qt.binding(() => chip.hovered)
                }
            }
        }
    }
    AbstractButton {
        id: add
        // Named by the row while its message has reactions (MessageRowItem).
        Component.onCompleted: if (chips.messageRow) chips.messageRow.nameAddReaction(add)
        width: Theme.controlHeightSm
        height: Theme.controlHeightSm
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Add Reaction"
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: Rectangle { radius: Theme.rem * 0.375; color: add.hovered ? Hover.bg3f3f46 : Theme.chipBackground }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                size: Theme.iconSizeM
                name: "composer-emoji"
                color: Theme.mutedText
            }
        }
        onClicked: if (chips.view && chips.messageRow) chips.view.toggleReactionPicker(chips.messageRow.rowKey)
        LazyTooltip { text: add.Accessible.name; shown: add.hovered }
    }
}
