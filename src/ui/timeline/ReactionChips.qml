import QtQuick
import QtQuick.Controls
import Tovren

// A message's reactions under its body: one chip per key with its count, the user's own keys
// highlighted; a click adds or takes back the user's reaction with that key. The button after
// them opens the emoji picker for the message.
Flow {
    id: chips
    property var reactions: []
    property string rowKey: ""
    property int rowIndex: -1
    property QtObject view: null
    // What a chip shows for the moment between the list shrinking and the chip's removal.
    readonly property var noReaction: ({ key: "", count: 0, mine: false, tooltip: "", tooltipNames: 0, tooltipMarkup: "", picture: false })
    spacing: 3
    topPadding: 5
    bottomPadding: 6

    // As many chips as the most keys this row has shown: a row handed a message with fewer keys
    // (or none, while the part waits hidden) hides the chips it does not need and keeps them, so
    // scrolling only changes chip texts and never makes or drops chips.
    property int chipsMade: 0
    onReactionsChanged: if (reactions.length > chipsMade) chipsMade = reactions.length
    Component.onCompleted: chipsMade = Math.max(chipsMade, reactions.length)
    Repeater {
        model: chips.chipsMade
        delegate: AbstractButton {
            id: chip
            required property int index
            readonly property bool used: index < chips.reactions.length
            // A hidden chip keeps the reaction it showed last: giving it back a key it drew before
            // costs no new text layout (colour emoji glyphs are costly to lay out and draw).
            property var modelData: chips.noReaction
            function takeReaction() { if (index < chips.reactions.length) modelData = chips.reactions[index] }
            onUsedChanged: takeReaction()
            Component.onCompleted: takeReaction()
            Connections {
                target: chips
                function onReactionsChanged() { chip.takeReaction() }
            }
            readonly property bool custom: modelData.key.startsWith("mxc://")
            visible: used
            // A chip kept hidden, or in the hidden part of a row handed a message without
            // reactions, answers to no reaction's name (and makes no name on every hand-over).
            objectName: used && chips.visible ? "message-reaction-" + chips.rowIndex + "-" + index : ""
            height: 30
            implicitWidth: content.implicitWidth + 14
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: modelData.tooltip
            background: Rectangle {
                radius: Theme.rem * 0.375
                border.width: 1
                border.color: chip.modelData.mine ? "#57C7A1" : (Theme.highContrast ? "#9A9A9A" : "#313135")
                color: chip.hovered ? Hover.choice315f52(chip.modelData.mine) : (chip.modelData.mine ? "#203B34" : "#36363B")
            }
            contentItem: Item {
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        objectName: chip.used && chips.visible ? chip.objectName + "-key" : ""
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !chip.modelData.picture
                        text: chip.custom ? "Custom emoji" : chip.modelData.key
                        font.family: chip.custom ? Theme.fontFamily : "Noto Color Emoji"
                        font.pixelSize: Theme.rem
                        color: Theme.text
                    }
                    // A custom key's picture, from the window's picture cache once it arrived.
                    AvatarView {
                        objectName: chip.used && chips.visible ? chip.objectName + "-picture" : ""
                        anchors.verticalCenter: parent.verticalCenter
                        visible: chip.modelData.picture
                        width: visible ? 20 : 0
                        height: 20
                        circular: false
                        image: chip.modelData.image === undefined ? null : chip.modelData.image
                    }
                    Text {
                        objectName: chip.used && chips.visible ? chip.objectName + "-count" : ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.count
                        color: chip.modelData.mine ? "#6BD8B2" : (Theme.highContrast ? "#D5D5D5" : "#B5BAC1")
                        font.pixelSize: Theme.rem * 0.875
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
            onClicked: if (chips.view) chips.view.toggleReaction(chips.rowKey, modelData.key)
            // Who reacted, beside the reaction drawn large; made the first time the chip is hovered.
            Loader {
                active: false
                readonly property bool shown: chip.hovered
                onShownChanged: if (shown) active = true
                sourceComponent: ReactionTooltip {
                    idName: chip.objectName
                    reaction: chip.modelData
                    visible: false
                    Component.onCompleted: visible = Qt.binding(() => chip.hovered)
                }
            }
        }
    }
    AbstractButton {
        id: add
        objectName: chips.visible ? "add-inline-reaction-" + chips.rowIndex : ""
        width: 30
        height: 30
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Add Reaction"
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: Rectangle { radius: Theme.rem * 0.375; color: add.hovered ? Hover.bg3f3f46 : "#36363B" }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                size: 18
                name: "composer-emoji"
                color: Theme.highContrast ? "#D5D5D5" : "#949BA4"
            }
        }
        onClicked: if (chips.view) chips.view.toggleReactionPicker(chips.rowKey)
        LazyTooltip { text: add.Accessible.name; shown: add.hovered }
    }
}
