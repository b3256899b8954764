pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The space dialog's card: creating a space or a room (with its form), adding an existing room to
// a space, starting a direct chat, or inviting someone into a space. Enter in a field submits; a failure is shown in the card,
// which stays open while a submit runs.
ModalDialogFrame {
    id: dialog
    required property SpaceDialogView view
    layerId: "space-dialog-overlay"
    title: view.title
    closing: view.dialogClosing
    onBackdropClicked: view.dismiss()

    readonly property color labelColor: Theme.text
    readonly property color hintColor: Theme.mutedText
    readonly property bool creating: view.creatingSpace || view.creatingRoom

    component FieldLabel: Text {
        Layout.fillWidth: true
        color: dialog.labelColor
        font.pixelSize: Theme.rem * 0.875
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
    }
    component Hint: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: dialog.hintColor
        font.pixelSize: Theme.rem * 0.75
        font.family: Theme.fontFamily
    }
    component SubmittingField: FormTextField {
        Layout.fillWidth: true
        Keys.onReturnPressed: dialog.view.submit()
        Keys.onEnterPressed: dialog.view.submit()
    }

    Item {
        objectName: "space-dialog-dismiss"
        anchors.fill: parent
        anchors.margins: Theme.rem * 1.5

        Rectangle {
            id: card
            objectName: "space-dialog-card"
            width: Math.min(Theme.dialogWidth, parent.width)
            height: Math.min(layout.implicitHeight + Theme.rem * 2.5, parent.height)
            x: (parent.width - width) / 2
            y: (parent.height - height) * 0.45
            radius: Theme.rem * 0.5
            color: Theme.mainBackground
            border.width: Theme.borderWidth
            border.color: Theme.separator
            // A press inside the card stays there.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            // The form scrolls; its error line and submit button stay in view under it.
            ColumnLayout {
                id: layout
                anchors.fill: parent
                anchors.margins: Theme.rem * 1.25
                spacing: Theme.rem * 0.75

                Flickable {
                    id: scroller
                    objectName: "space-dialog-scroll"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: column.implicitHeight
                    contentWidth: width
                    contentHeight: column.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                    // The error line under the form takes its room from the form's view: the view's
                    // lower edge stays where it was, so what the user saw at the bottom (the button
                    // about to be pressed) is not hidden under it; a view that grows again returns
                    // to the form's bounds.
                    property real shownHeight: 0
                    onHeightChanged: {
                        const shrunk = shownHeight - height
                        if (shownHeight > 0 && shrunk > 0 && contentHeight > height)
                            contentY = Math.min(contentY + shrunk, contentHeight - height)
                        else if (shrunk < 0)
                            returnToBounds()
                        shownHeight = height
                    }

                    ColumnLayout {
                        id: column
                        width: scroller.width
                        spacing: Theme.rem * 0.75
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: dialog.view.title
                                color: dialog.labelColor
                                font.pixelSize: Theme.rem * 1.25
                                font.weight: Font.Bold
                                font.family: Theme.fontFamily
                            }
                            PanelCloseButton {
                                objectName: "close-space-dialog"
                                label: dialog.view.closeLabel
                                onClicked: dialog.view.dismiss()
                            }
                        }

                        // Creating a room: its kind first.
                        FieldLabel { visible: dialog.view.creatingRoom; text: "Type" }
                        RowLayout {
                            visible: dialog.view.creatingRoom
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.75
                            Repeater {
                                model: dialog.view.roomTypes
                                delegate: SpaceChoiceCard {
                                    required property spaceChoiceItem modelData
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    elementId: modelData.elementId
                                    cardTitle: modelData.title
                                    cardDescription: modelData.description
                                    iconName: modelData.icon
                                    selected: modelData.selected
                                    onClicked: dialog.view.chooseRoomType(modelData.value)
                                }
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: dialog.view.description
                            wrapMode: Text.Wrap
                            color: dialog.hintColor
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }

                        // The creation form.
                        FieldLabel { visible: dialog.creating; text: "Name" }
                        SubmittingField {
                            visible: dialog.creating
                            objectName: "space-name"
                            input: dialog.view.nameInput
                            enabled: !dialog.view.busy
                            focus: dialog.creating
                        }
                        Hint { visible: dialog.view.creatingSpace; text: "The display name for your space. It doesn't need to be unique." }
                        FieldLabel { visible: dialog.creating; text: "Topic (optional)" }
                        SubmittingField {
                            visible: dialog.creating
                            objectName: "space-topic"
                            input: dialog.view.topicInput
                            placeholderText: dialog.view.topicPlaceholder.length > 0 ? dialog.view.topicPlaceholder : input.placeholder
                            enabled: !dialog.view.busy
                        }
                        FieldLabel { visible: dialog.creating; text: "Access" }
                        Repeater {
                            model: dialog.creating ? dialog.view.accessChoices : []
                            delegate: SpaceChoiceCard {
                                required property spaceChoiceItem modelData
                                Layout.fillWidth: true
                                elementId: modelData.elementId
                                cardTitle: modelData.title
                                cardDescription: modelData.description
                                selected: modelData.selected
                                onClicked: dialog.view.chooseAccess(modelData.value)
                            }
                        }
                        // A space's address: the local part between "#" and the own server.
                        FieldLabel { visible: dialog.view.creatingSpace; text: "Address (optional)" }
                        Rectangle {
                            visible: dialog.view.creatingSpace
                            Layout.fillWidth: true
                            Layout.preferredHeight: aliasRow.implicitHeight
                            radius: Theme.rem * 0.375
                            color: Theme.inputBackground
                            RowLayout {
                                id: aliasRow
                                anchors.fill: parent
                                anchors.leftMargin: Theme.spacingMPlus
                                anchors.rightMargin: Theme.spacingMPlus
                                spacing: 0
                                Text { text: "#"; color: dialog.hintColor; font.pixelSize: Theme.fontSize; font.family: Theme.fontFamily }
                                SubmittingField {
                                    objectName: dialog.view.creatingSpace ? "space-alias" : ""
                                    input: dialog.view.aliasInput
                                    enabled: !dialog.view.working
                                    leftPadding: Theme.spacingXxs
                                    background: Item {}
                                }
                                Text { text: dialog.view.aliasSuffix; color: dialog.hintColor; font.pixelSize: Theme.fontSize; font.family: Theme.fontFamily }
                            }
                        }
                        Hint { visible: dialog.view.creatingSpace; text: dialog.view.aliasHint }
                        AccessibleSwitch {
                            visible: dialog.view.creatingSpace
                            objectName: "space-directory-listing"
                            accessibleLabel: "List in the public directory"
                            caption: accessibleLabel
                            checked: dialog.view.directoryListed
                            disabled: dialog.view.working
                            onToggled: (value) => dialog.view.setDirectoryListed(value)
                        }
                        Hint { visible: dialog.view.creatingSpace; text: dialog.view.directoryHint }
                        // A space's advanced options: its room version and, where that version has
                        // them, its founders.
                        TextButton {
                            visible: dialog.view.creatingSpace
                            objectName: "space-advanced"
                            text: dialog.view.advancedLabel
                            onClicked: dialog.view.toggleAdvanced()
                        }
                        FieldLabel { visible: dialog.view.creatingSpace && dialog.view.advancedOpen; text: "Room version" }
                        Item {
                            objectName: "space-room-version"
                            visible: dialog.view.creatingSpace && dialog.view.advancedOpen
                            Layout.fillWidth: true
                            implicitHeight: versionChoice.implicitHeight
                            OptionPicker {
                                id: versionChoice
                                objectName: "space-room-version-choice"
                                accessibleLabel: "Room version"
                                label: dialog.view.roomVersionLabel
                                entries: dialog.view.roomVersions
                                enabled: dialog.view.roomVersionEnabled
                                opacity: enabled ? 1 : 0.5
                                onChosen: (index) => dialog.view.chooseRoomVersion(index)
                            }
                        }
                        Hint {
                            visible: dialog.view.creatingSpace && dialog.view.advancedOpen
                            text: "Starts with your homeserver's default. Changing it affects the space's available features."
                        }
                        FieldLabel { visible: dialog.view.foundersShown; text: "Founders" }
                        Text {
                            visible: dialog.view.foundersShown
                            Layout.fillWidth: true
                            text: dialog.view.foundersYou
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: dialog.labelColor
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Hint {
                            visible: dialog.view.foundersShown
                            text: "Founders have permanent authority and cannot be demoted. Add any other founders by their full Matrix user IDs, separated by commas."
                        }
                        SubmittingField {
                            visible: dialog.view.foundersShown
                            objectName: "space-founders"
                            input: dialog.view.foundersInput
                            enabled: !dialog.view.busy
                        }
                        // A public room's address, without decoration.
                        SubmittingField {
                            visible: dialog.view.roomAliasShown
                            objectName: dialog.view.creatingRoom ? "space-alias" : ""
                            input: dialog.view.aliasInput
                            enabled: !dialog.view.busy
                        }
                        AccessibleSwitch {
                            visible: dialog.creating
                            objectName: "space-federation"
                            accessibleLabel: "Allow federation"
                            caption: accessibleLabel
                            checked: dialog.view.federated
                            onToggled: (value) => dialog.view.setFederated(value)
                        }
                        Hint { visible: dialog.creating; text: "Allow users on other Matrix homeservers to participate" }

                        // Adding an existing room: its id or link.
                        SubmittingField {
                            visible: dialog.view.addingExistingRoom
                            objectName: "space-address"
                            input: dialog.view.addressInput
                            enabled: !dialog.view.busy
                            focus: dialog.view.addingExistingRoom
                        }

                        // Starting a chat: the other user's id.
                        FieldLabel { visible: dialog.view.startingChat; text: "User ID" }
                        SubmittingField {
                            visible: dialog.view.startingChat
                            objectName: "chat-user-id"
                            input: dialog.view.addressInput
                            placeholderText: dialog.view.addressPlaceholder.length > 0 ? dialog.view.addressPlaceholder : input.placeholder
                            enabled: !dialog.view.busy
                            focus: dialog.view.startingChat
                        }
                        AccessibleSwitch {
                            visible: dialog.view.startingChat
                            objectName: "chat-encryption"
                            accessibleLabel: "End-to-End Encryption"
                            caption: accessibleLabel
                            checked: dialog.view.chatEncrypted
                            onToggled: (value) => dialog.view.setChatEncrypted(value)
                        }
                        Hint { visible: dialog.view.startingChat; text: "Encrypt messages so only room members can read them" }

                        // Inviting into a space: the invitee's id (the shared address input), what it
                        // completes to, and the direct-chat partners that match it.
                        FieldLabel { visible: dialog.view.inviting; text: "User ID" }
                        SubmittingField {
                            visible: dialog.view.inviting
                            objectName: "space-invitee"
                            input: dialog.view.addressInput
                            placeholderText: dialog.view.addressPlaceholder.length > 0 ? dialog.view.addressPlaceholder : input.placeholder
                            enabled: !dialog.view.busy
                            focus: dialog.view.inviting
                        }
                        Hint {
                            objectName: "space-invite-preview"
                            visible: dialog.view.inviting && text.length > 0
                            text: dialog.view.invitePreview
                            textFormat: Text.PlainText
                        }
                        Repeater {
                            model: dialog.view.inviting ? dialog.view.inviteSuggestions : []
                            delegate: AbstractButton {
                                id: suggestion
                                required property inviteSuggestionItem modelData
                                required property int index
                                objectName: "invite-suggestion-" + modelData.userId
                                Layout.fillWidth: true
                                padding: Theme.rem * 0.5
                                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                                focusPolicy: Qt.TabFocus
                                hoverEnabled: true
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.accessibleLabel
                                onClicked: dialog.view.chooseInviteSuggestion(index)
                                Keys.onReturnPressed: dialog.view.chooseInviteSuggestion(index)
                                Keys.onEnterPressed: dialog.view.chooseInviteSuggestion(index)
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                background: Rectangle {
                                    radius: Theme.rem * 0.375
                                    color: suggestion.hovered ? Theme.inputBackground : "transparent"
                                    border.width: suggestion.visualFocus ? Theme.focusRingWidth : 0
                                    border.color: Theme.accent
                                }
                                contentItem: ColumnLayout {
                                    spacing: Theme.spacingXxs
                                    Text {
                                        Layout.fillWidth: true
                                        text: suggestion.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: dialog.labelColor
                                        font.pixelSize: Theme.rem * 0.875
                                        font.family: Theme.fontFamily
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: suggestion.modelData.userId
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: dialog.hintColor
                                        font.pixelSize: Theme.rem * 0.75
                                        font.family: Theme.fontFamily
                                    }
                                }
                            }
                        }
                        Hint {
                            visible: dialog.view.inviting && dialog.view.busy
                            text: "You can close this dialog while the request finishes."
                        }
                    }
                }
                Text {
                    objectName: "space-dialog-error"
                    visible: dialog.view.error.length > 0
                    Layout.fillWidth: true
                    text: dialog.view.error
                    // The homeserver's words: never read as markup.
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.failureText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                AbstractButton {
                    id: submit
                    objectName: "space-dialog-submit"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.controlHeightXxl
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: dialog.view.submitLabel
                    onClicked: dialog.view.submit()
                    Keys.onReturnPressed: dialog.view.submit()
                    Keys.onEnterPressed: dialog.view.submit()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.375
                        color: Theme.accent
                        border.width: submit.visualFocus ? Theme.focusRingWidth : 0
                        border.color: Theme.text
                    }
                    contentItem: Text {
                        text: dialog.view.submitLabel
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.railBackground
                        font.pixelSize: Theme.rem
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
