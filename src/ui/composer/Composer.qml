pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The composer field of the open conversation, bound to the root's composer input, with the reply
// bar above it while a reply target is set. Enter sends, Shift+Enter breaks the line, Up in an
// empty field corrects the user's newest message.
Rectangle {
    id: composer
    objectName: namePrefix + "composer-box"
    // The composer's view: its input, its buttons' state, the reply bar and its actions.
    required property ComposerView view
    readonly property TextInputState input: view ? view.input : null
    readonly property bool replying: view ? view.replyShown : false
    // The thread pane's reply composer names its controls apart from the room's, and its Enter
    // sends into the thread.
    property string namePrefix: ""
    property string inputName: "composer-input"
    property string sendName: "send-message"
    property string fieldLabel: "Message"
    property string sendLabel: "Send message"
    property string pickerSuffix: "composer"
    property string placeholder: view ? view.placeholder : ""
    property bool sendsOnEnter: false
    radius: Theme.radiusL
    color: Theme.inputBackground
    implicitHeight: statusArea.height + trayHeight + (replying ? replyBar.height : 0) + stripHeight + inputRow.height

    // Attachments: under the status area, the tray above the reply bar, the encryption strip below it, then the composer row.
    readonly property real trayHeight: tray.visible ? tray.height : 0
    readonly property real stripHeight: strip.visible ? strip.height : 0
    // The typing strip stands over the composer: the column keeps its room free, so it never covers
    // the newest message.
    readonly property real typingHeight: typingLine.visible ? typingLine.height : 0
    AttachmentTray {
        id: tray
        y: statusArea.height
        view: composer.view
        width: parent.width
    }
    Rectangle {
        id: strip
        objectName: composer.namePrefix + "encryption-strip"
        readonly property string notice: composer.view ? composer.view.encryptionNotice : ""
        visible: notice.length > 0
        y: statusArea.height + composer.trayHeight + (composer.replying ? replyBar.height : 0)
        width: parent.width
        height: visible ? stripText.implicitHeight + Theme.spacingL : 0
        radius: composer.trayHeight === 0 && !composer.replying ? Theme.radiusM : 0
        color: Theme.inputBackground
        Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
        EncryptionNotice {
            id: stripText
            objectName: composer.namePrefix + "encryption-strip-text"
            x: Theme.spacingL
            y: Theme.spacingM
            width: parent.width - Theme.spacingXxl
            encryption: composer.view ? composer.view.encryptionState : 2
            // An encrypted room's warning (the session cannot encrypt, or its settings were changed
            // unsafely) is said in words.
            message: encryption === 1 ? strip.notice : ""
        }
    }

    // Emoji: the ":name" completion follows the field; its keys come before the field's own.
    // Emoji: the ":name" completion of this composer's field, and the picker of the list above it.
    property EmojiSuggestionsView suggestions: null
    property EmojiPickerView picker: null
    function followEmoji() { if (suggestions) suggestions.follow(field.text, field.cursorPosition) }
    function acceptEmoji(index) {
        const caret = suggestions ? suggestions.accept(index) : -1
        if (caret >= 0) field.cursorPosition = Math.min(caret, field.length)
    }
    function emojiKey(event) {
        if (!suggestions || !suggestions.open || event.modifiers !== Qt.NoModifier) return
        if (event.key === Qt.Key_Up) suggestions.move(-1)
        else if (event.key === Qt.Key_Down) suggestions.move(1)
        else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) acceptEmoji(suggestions.selected)
        else if (event.key === Qt.Key_Escape) suggestions.dismiss()
        else return
        event.accepted = true
    }
    // Whether the completion used the key.
    function emojiTook(event) {
        event.accepted = false
        emojiKey(event)
        return event.accepted
    }
    Connections {
        target: field
        function onTextChanged() { composer.followEmoji() }
        function onCursorPositionChanged() { composer.followEmoji() }
    }
    // The completions above the field, each made when it first opens and then kept: most
    // conversations are opened without either.
    BoundLoader {
        readonly property bool wanted: composer.suggestions !== null && composer.suggestions.open
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.bottomMargin: Theme.spacingM
        z: 5
        file: "../emoji/EmojiSuggestionList.qml"
        properties: () => ({
            suggestions: Qt.binding(() => composer.suggestions),
            onChosen: index => composer.acceptEmoji(index)
        })
    }

    // Mentions: the "@name" completion follows the field; its keys come before the emoji
    // completion's and the field's own (Escape and Tab reach it through the window's keys first).
    readonly property MentionSuggestionsView mentions: view ? view.mentionSuggestions : null
    function followMention() { if (mentions) mentions.follow(field.text, field.cursorPosition) }
    // Whether the completion used the key; an inserted member leaves the caret after its link.
    function completeMention(row) {
        if (!mentions) return false
        const caret = mentions.complete(row, field.cursorPosition)
        if (caret >= 0) {
            field.forceActiveFocus()
            field.cursorPosition = Math.min(caret, field.length)
        }
        return caret !== -2
    }
    function mentionTook(event) {
        if (!mentions || !mentions.open || event.modifiers !== Qt.NoModifier) return false
        let used = false
        if (event.key === Qt.Key_Up) used = mentions.move(-1)
        else if (event.key === Qt.Key_Down) used = mentions.move(1)
        else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) used = completeMention(-1)
        if (used) event.accepted = true
        return used
    }
    Connections {
        target: field
        function onTextChanged() { composer.followMention() }
        function onCursorPositionChanged() { composer.followMention() }
    }
    // The links to members in the field are drawn as pills; the count is what the field shows.
    Item {
        objectName: composer.namePrefix + "composer-mention-pills"
        readonly property int count: pills.spanCount
        MentionHighlighter { id: pills; document: field.textDocument }
    }
    BoundLoader {
        readonly property bool wanted: composer.mentions !== null && composer.mentions.open
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.bottomMargin: Theme.spacingM
        z: 6
        file: "MentionSuggestionList.qml"
        properties: () => ({
            suggestions: Qt.binding(() => composer.mentions),
            onChosen: index => composer.completeMention(index),
            onRetried: () => { if (composer.mentions) composer.mentions.retry(field.cursorPosition) }
        })
    }
    // Status: who else is typing, on the strip just over the composer.
    Rectangle {
        id: typingLine
        objectName: composer.namePrefix + "typing-line"
        visible: composer.view !== null && composer.view.typingShown
        x: Theme.spacingMPlus
        y: -height
        width: parent.width - 2 * Theme.spacingMPlus
        height: Theme.rem * 0.22 * 100 / 16
        color: Theme.mainBackground
        clip: true
        Accessible.role: Accessible.StaticText
        Accessible.name: composer.view ? composer.view.typingNames + " " + composer.view.typingSuffix : ""
        // Its dots and names are made the first time someone types, then kept.
        BoundLoader {
            readonly property bool wanted: typingLine.visible
            x: Theme.rem * 0.25
            width: parent.width - 2 * x
            anchors.verticalCenter: parent.verticalCenter
            active: false
            onWantedChanged: if (wanted) active = true
            Component.onCompleted: if (wanted) active = true
            sourceComponent: Row {
                spacing: Theme.rem * 0.5
                Dots { anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: composer.namePrefix + "typing-names"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - x - typingSuffix.implicitWidth - parent.spacing)
                    text: composer.view ? composer.view.typingNames : ""
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.75
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
                Text {
                    id: typingSuffix
                    anchors.verticalCenter: parent.verticalCenter
                    text: composer.view ? composer.view.typingSuffix : ""
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
        }
    }
    // Status: the status area, over the composer's box: queued corrections, saved drafts loading,
    // attachments being copied, a failed load or save of the drafts with its retry, closing
    // without saving.
    ScrollView {
        id: statusArea
        objectName: composer.namePrefix + "draft-send-status"
        width: parent.width
        height: Math.min(Theme.composerStatusMaxHeight, statusColumn.implicitHeight)
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        Column {
            id: statusColumn
            width: statusArea.width
            spacing: Theme.rem * 0.5
            // Queued corrections of sent messages, each with its state and the start of its text.
            Repeater {
                model: composer.view ? composer.view.corrections : []
                delegate: Rectangle {
                    id: card
                    required property correctionCardItem modelData
                    objectName: composer.namePrefix + "correction-" + modelData.id
                    width: statusColumn.width
                    height: cardColumn.implicitHeight + Theme.rem
                    radius: Theme.rem * 0.375
                    color: Theme.inputBackground
                    Column {
                        id: cardColumn
                        x: Theme.rem * 0.5
                        y: Theme.rem * 0.5
                        width: parent.width - Theme.rem
                        spacing: Theme.rem * 0.25
                        ComposerStatusText { objectName: composer.namePrefix + "correction-state-" + card.modelData.id; text: card.modelData.state }
                        ComposerStatusText {
                            objectName: composer.namePrefix + "correction-body-" + card.modelData.id
                            text: card.modelData.body
                            color: Theme.mutedText
                        }
                        TextButton {
                            objectName: composer.namePrefix + "retry-edit-" + card.modelData.id
                            visible: card.modelData.retry
                            text: "Retry correction"
                            onClicked: if (composer.view) composer.view.retryCorrection(card.modelData.id)
                        }
                    }
                }
            }
            ComposerStatusText { objectName: composer.namePrefix + "drafts-loading"; text: composer.view ? composer.view.loadingNotice : "" }
            ComposerStatusText { objectName: composer.namePrefix + "attachments-copying"; text: composer.view ? composer.view.copyingNotice : "" }
            Rectangle {
                objectName: composer.namePrefix + "drafts-error"
                visible: composer.view !== null && composer.view.draftsError.length > 0
                width: parent.width
                height: visible ? errorColumn.implicitHeight + Theme.rem : 0
                radius: Theme.rem * 0.375
                color: Theme.inputBackground
                Column {
                    id: errorColumn
                    x: Theme.rem * 0.5
                    y: Theme.rem * 0.5
                    width: parent.width - Theme.rem
                    spacing: Theme.rem * 0.5
                    ComposerStatusText { objectName: composer.namePrefix + "drafts-error-text"; width: parent.width; text: composer.view ? composer.view.draftsError : "" }
                    TextButton {
                        objectName: composer.namePrefix + "retry-draft-storage"
                        text: composer.view ? composer.view.retryDraftsLabel : ""
                        onClicked: if (composer.view) composer.view.retryDraftStorage()
                    }
                }
            }
            TextButton {
                objectName: composer.namePrefix + "close-without-draft-save"
                visible: composer.view !== null && composer.view.closeWithoutSavingShown
                text: "Close without saving recent changes"
                onClicked: if (composer.view) composer.view.closeWithoutDraftSave()
            }
        }
    }

    // Message actions: the reply bar.
    Rectangle {
        id: replyBar
        objectName: composer.namePrefix + "reply-bar"
        visible: composer.replying
        y: statusArea.height + composer.trayHeight  // attachments: below the tray
        width: parent.width
        height: Theme.controlHeight
        radius: composer.trayHeight > 0 ? 0 : Theme.radiusM  // attachments: square under the tray
        color: Theme.inputBackground
        Rectangle { z: -1; width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
        Rectangle { width: parent.width; height: Theme.hairline; y: parent.height - Theme.spacingHairline; color: Theme.inputDivider }
        Row {
            x: Theme.spacingL
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingXs
            Text {
                text: "Replying to"
                color: Theme.text
                font.pixelSize: Theme.fontSizeM
                font.family: Theme.fontFamily
            }
            Text {
                objectName: composer.namePrefix + "reply-bar-sender"
                text: composer.view ? composer.view.replySender : ""
                color: Theme.text
                font.pixelSize: Theme.fontSizeM
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
        }
        AbstractButton {
            id: cancelReply
            objectName: composer.namePrefix + "cancel-reply"
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingL
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.controlHeightXs
            height: Theme.controlHeightXs
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: "Cancel reply"
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: Theme.iconSizeM
                    color: cancelReply.hovered ? Theme.text : Theme.mutedText
                }
            }
            background: null
            onClicked: if (composer.view) composer.view.cancelReply()
        }
    }
    Item {
        id: inputRow
        y: statusArea.height + composer.trayHeight + (composer.replying ? replyBar.height : 0) + composer.stripHeight
        width: parent.width
        // At least 58 px, growing with text sizes above 100 % (p: the text-size percentage).
        readonly property real percent: Theme.rem * 100 / 16
        readonly property real buttonTop: Theme.rem * 0.5 + 0.14 * percent - 8
        height: Math.max(Theme.composerMinHeight + Math.max(0, 0.36 * percent - 36), field.implicitHeight + Theme.rem)

        IconButton {
            id: attach
            objectName: composer.namePrefix + "add-attachment"
            x: Theme.spacingM
            y: inputRow.buttonTop
            iconName: "plus"
            iconSize: Theme.iconSizeXl
            enabled: composer.view ? composer.view.attachEnabled : false
            label: "Attach a file"
            hint: composer.view ? composer.view.attachHint : ""
            unavailable: composer.view ? composer.view.attachTooltip : ""
            onClicked: if (composer.view) composer.view.addFiles()  // attachments: the file chooser
        }
        TextArea {
            id: field
            objectName: composer.inputName
            anchors.left: attach.right
            anchors.right: emoji.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: Theme.spacingXs
            wrapMode: TextEdit.Wrap
            placeholderText: composer.placeholder
            placeholderTextColor: Theme.mutedText
            color: Theme.text
            font.pixelSize: Theme.fontSize
            font.family: Theme.fontFamily
            background: null
            enabled: composer.view ? composer.view.inputEnabled : false
            text: composer.input ? composer.input.text : ""
            onTextChanged: if (composer.input && composer.input.text !== text) composer.input.edited(text)
            Accessible.name: composer.fieldLabel
            // Message actions: the composer's keys. An open ":name" completion takes them first
            // (Keys' handlers for one key run before onPressed, with the key accepted).
            // Mentions: an open "@name" completion takes them before the emoji completion.
            Keys.onReturnPressed: event => { if (!composer.mentionTook(event) && !composer.emojiTook(event)) composer.enterPressed(event) }
            Keys.onEnterPressed: event => { if (!composer.mentionTook(event) && !composer.emojiTook(event)) composer.enterPressed(event) }
            Keys.onUpPressed: event => {
                if (composer.mentionTook(event) || composer.emojiTook(event)) return
                event.accepted = composer.view !== null && field.text.length === 0 && composer.view.editLastOwnMessage()
            }
            Keys.onPressed: event => {
                // Attachments: a pasted picture joins the draft instead of the field.
                if (event.matches(StandardKey.Paste) && composer.view && composer.view.pasteImage()) {
                    event.accepted = true
                    return
                }
                if (!composer.mentionTook(event)) composer.emojiKey(event)
            }
        }
        IconButton {
            id: emoji
            objectName: composer.namePrefix + "open-composer-emoji-picker"
            anchors.right: send.left
            y: inputRow.buttonTop
            iconName: "composer-emoji"
            iconSize: Theme.iconSizeXl
            enabled: composer.view ? composer.view.emojiEnabled : false
            label: "Choose emoji"
            hint: composer.view ? composer.view.emojiHint : ""
            unavailable: composer.view ? composer.view.emojiTooltip : ""
            onClicked: if (composer.view) composer.view.togglePicker()
        }
        // Emoji: the composer's picker, above its emoji button.
        BoundLoader {
            active: composer.picker !== null && composer.picker.forComposer
            x: emoji.x + emoji.width
            y: -Theme.spacingM
            z: 5
            file: "../emoji/EmojiPicker.qml"
            properties: () => ({
                picker: Qt.binding(() => composer.picker),
                suffix: Qt.binding(() => composer.pickerSuffix),
                above: true,
                caret: Qt.binding(() => field.cursorPosition),
                maxWidth: Qt.binding(() => emoji.x + emoji.width - 10)
            })
        }
        // Emoji: a picked emoji went in at the caret; typing goes on after it.
        Connections {
            target: composer.picker
            function onInsertedAt(caret) {
                field.forceActiveFocus()
                field.cursorPosition = Math.min(caret, field.length)
            }
        }
        IconButton {
            id: send
            objectName: composer.sendName
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingM
            y: inputRow.buttonTop
            iconName: "send"
            iconSize: Theme.iconSizeL
            enabled: composer.view ? composer.view.sendEnabled : false
            label: composer.sendLabel
            hint: composer.view ? composer.view.sendHint : ""
            unavailable: composer.view ? composer.view.sendTooltip : ""
            // Dimmed, unlit and without the hand while there is nothing to send; a click still
            // reaches the send, which refuses it.
            readonly property bool lit: composer.view !== null && composer.view.hasContent
            iconOpacity: lit ? 1 : 0.45
            hoverLit: lit
            HoverHandler { cursorShape: send.lit ? Qt.PointingHandCursor : Qt.ArrowCursor }
            onClicked: if (composer.view) composer.view.send()
        }
    }

    // Enter sends; with Shift it stays in the field as a line break (a plain newline, which the
    // message's text keeps as it is).
    function enterPressed(event) {
        if (event.modifiers & Qt.ShiftModifier) {
            field.remove(field.selectionStart, field.selectionEnd)
            field.insert(field.cursorPosition, "\n")
            event.accepted = true
            return
        }
        event.accepted = true
        if (composer.sendsOnEnter) {
            if (composer.view) composer.view.send()
            return
        }
        // The root decides what Enter does (the secondary modifier sends nothing).
        if (composer.input) composer.input.pressEnter((event.modifiers & Qt.ControlModifier) !== 0)
    }
}
