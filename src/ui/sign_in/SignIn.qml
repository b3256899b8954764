pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The sign-in screen: saved accounts, the sign-in form, the server step and the create-account
// form. Everything shown comes from the view's properties; every control calls one invokable. The
// password inputs keep their own text and hand it over only with a submit.
Rectangle {
    id: page
    required property SignInView auth
    readonly property bool enabledControls: auth.controlsEnabled
    color: Theme.signInBackground

    function edit(field, text) {
        if (field === SignInField.Server) auth.editServer(text)
        else if (field === SignInField.Username) auth.editUsername(text)
        else if (field === SignInField.RegistrationToken) auth.editRegistrationToken(text)
    }
    function submitForm() { auth.submit(passwordField.input.text, confirmField.input.text) }
    function pressEnter(field) { auth.enterPressed(field, passwordField.input.text, confirmField.input.text) }

    Connections {
        target: page.auth
        function onSecretsCleared() {
            passwordField.input.clear()
            confirmField.input.clear()
        }
    }

    component AuthButton: TextButton {
        look: Theme.Neutral
    }

    component AuthField: ColumnLayout {
        id: fieldBox
        property string label
        property int field: SignInField.Server
        property bool secret: false
        // The state's text of the input; the secret inputs have none.
        property string stateText
        property alias input: textInput
        property string error: page.auth.fieldErrors[field] || ""
        property bool revealed: false
        Layout.fillWidth: true
        spacing: Theme.spacingM
        Label { text: fieldBox.label; color: Theme.text; font.weight: Font.Medium }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: textInput
                objectName: ["auth-server", "auth-username", "auth-password", "auth-confirm-password",
                             "auth-registration-token"][fieldBox.field]
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.controlHeightXl
                enabled: page.enabledControls
                echoMode: fieldBox.secret && !fieldBox.revealed ? TextInput.Password : TextInput.Normal
                placeholderText: ["matrix.org or https://matrix.example.org", "", "Password", "Confirm password",
                                  "Registration token (optional)"][fieldBox.field]
                Accessible.name: fieldBox.error.length > 0 ? fieldBox.label + ". " + fieldBox.error : fieldBox.label
                text: fieldBox.stateText
                onTextEdited: {
                    if (!fieldBox.secret) page.edit(fieldBox.field, text)
                    else page.auth.editSecret(fieldBox.field)
                }
                onAccepted: page.pressEnter(fieldBox.field)
                color: Theme.text
                placeholderTextColor: Theme.placeholderText
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
                background: Rectangle {
                    color: Theme.inputBackground
                    border.width: textInput.activeFocus ? Theme.focusRingWidth : Theme.borderWidth
                    border.color: fieldBox.error.length > 0 ? Theme.errorText : (textInput.activeFocus ? Theme.accent : Theme.controlBorder)
                }
            }
            AuthButton {
                objectName: "auth-toggle-password" + fieldBox.field
                visible: fieldBox.secret
                enabled: page.enabledControls
                text: fieldBox.revealed ? "Hide" : "Show"
                // The theme's tooltip bubble, which is also the accessible description.
                tooltip: text + " " + fieldBox.label.toLowerCase()
                onClicked: fieldBox.revealed = !fieldBox.revealed
            }
        }
        Label {
            objectName: "auth-field-error" + fieldBox.field
            visible: fieldBox.error.length > 0
            text: fieldBox.error
            color: Theme.errorText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ScrollView {
        id: scroll
        objectName: "login-scroll"
        anchors.fill: parent
        contentWidth: availableWidth

        // At least as tall as the window, 2 rem above and below and 1 rem at the sides: the card
        // stands in the middle of a short window, and on a tall one the space above it stops
        // growing at 96 px. Placed by hand, not by a layout: the rows of the saved accounts come
        // and go inside the card, and an outer layout rearranging meanwhile met a row half gone.
        Item {
            id: pageColumn
            readonly property real edge: Theme.rem * 2
            readonly property real spare: Math.max(0, scroll.availableHeight - 2 * edge - card.height)
            width: scroll.availableWidth
            implicitHeight: card.height + 2 * edge
            height: Math.max(scroll.availableHeight, implicitHeight)
            Rectangle {
                id: card
                objectName: "auth-card"
                width: Math.min(Theme.signInCardWidth, pageColumn.width - Theme.rem * 2)
                height: cardColumn.implicitHeight + 2 * Theme.spacingXxl
                x: (pageColumn.width - width) / 2
                y: pageColumn.edge + Math.min(Theme.signInTopSpaceMax, pageColumn.spare / 2)
                radius: Theme.radiusXxl
                color: Theme.panelBackground
                border.color: Theme.border

                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: Theme.spacingXxl
                    spacing: Theme.spacingXxl

                    ColumnLayout {
                        spacing: Theme.spacingL
                        Label { objectName: "auth-title"; text: page.auth.title; color: Theme.text; font.pixelSize: Theme.fontSizeXxxl; font.weight: Font.Bold }
                        Label { objectName: "auth-subtitle"; text: page.auth.subtitle; color: Theme.mutedText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }

                    // Saved accounts.
                    ColumnLayout {
                        objectName: "saved-accounts"
                        visible: page.auth.step === SignInStep.Accounts
                        Layout.fillWidth: true
                        spacing: Theme.spacingXl
                        Repeater {
                            model: page.auth.accounts
                            delegate: ColumnLayout {
                                id: accountRow
                                required property string accountId
                                required property string userId
                                required property string initial
                                required property string status
                                required property string button
                                required property bool buttonLeads
                                required property string statusLine
                                required property bool rowEnabled
                                required property bool confirming
                                objectName: "saved-account-" + accountId
                                Layout.fillWidth: true
                                spacing: Theme.spacingL
                                RowLayout {
                                    spacing: Theme.spacingM
                                    Rectangle {
                                        width: Theme.avatarSizeM; height: Theme.avatarSizeM; radius: width / 2; color: Theme.accountAvatarBackground
                                        Label { anchors.centerIn: parent; text: accountRow.initial; color: Theme.accent }
                                    }
                                    ColumnLayout {
                                        objectName: "account-identity"
                                        Layout.fillWidth: true
                                        spacing: Theme.spacingXs
                                        Label { text: accountRow.userId; color: Theme.strongText; elide: Text.ElideRight; Layout.fillWidth: true }
                                        Label { text: accountRow.status; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS }
                                    }
                                    AuthButton {
                                        objectName: "reconnect-account"
                                        implicitHeight: Theme.controlHeightM
                                        look: accountRow.buttonLeads ? Theme.Primary : Theme.Neutral
                                        text: accountRow.button
                                        enabled: accountRow.rowEnabled
                                        onClicked: page.auth.reconnect(accountRow.accountId)
                                    }
                                    IconButton {
                                        objectName: "remove-account"
                                        iconName: "trash"
                                        iconSize: Theme.iconSizeS
                                        label: "Remove account from this device"
                                        enabled: accountRow.rowEnabled
                                        opacity: enabled ? 1 : 0.5
                                        onClicked: page.auth.removeAccount(accountRow.accountId)
                                    }
                                }
                                Label { visible: accountRow.statusLine.length > 0; text: accountRow.statusLine; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS }
                                ColumnLayout {
                                    visible: accountRow.confirming
                                    spacing: Theme.spacingM
                                    Label { text: "Remove this saved account from this device?"; color: Theme.text }
                                    RowLayout {
                                        spacing: Theme.spacingM
                                        AuthButton { objectName: "confirm-remove-account"; look: Theme.Danger; text: "Remove"; onClicked: page.auth.confirmRemove(accountRow.accountId) }
                                        AuthButton { objectName: "cancel-remove-account"; text: "Cancel"; onClicked: page.auth.cancelRemove() }
                                    }
                                }
                            }
                        }
                        Label { objectName: "saved-accounts-error"; visible: text.length > 0; text: page.auth.accountsError; color: Theme.errorText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        RowLayout {
                            spacing: Theme.spacingL
                            Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: Theme.border }
                            Label { text: "or"; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS }
                            Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: Theme.border }
                        }
                        AuthButton {
                            objectName: "auth-sign-in"
                            Layout.fillWidth: true
                            Layout.preferredHeight: Theme.controlHeightXl
                            look: Theme.Primary
                            text: "Sign in"
                            enabled: page.enabledControls
                            onClicked: page.auth.openSignInForm()
                        }
                    }

                    // Server step.
                    ColumnLayout {
                        objectName: "auth-server-step"
                        visible: page.auth.step === SignInStep.Server
                        Layout.fillWidth: true
                        spacing: Theme.spacingL
                        AuthField { label: "Server name or URL"; field: SignInField.Server; stateText: page.auth.server }
                        Label { text: page.auth.hint; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }

                    // Sign-in and create-account forms.
                    ColumnLayout {
                        objectName: page.auth.step === SignInStep.CreateForm ? "auth-create-form" : "auth-sign-in-form"
                        visible: page.auth.step === SignInStep.Form || page.auth.step === SignInStep.CreateForm
                        Layout.fillWidth: true
                        spacing: Theme.spacingXl
                        RowLayout {
                            spacing: Theme.spacingL
                            Label { text: "Server: "; color: Theme.text }
                            Label { objectName: "auth-server-label"; text: page.auth.serverLabel; color: Theme.mutedText; elide: Text.ElideRight; Layout.fillWidth: true }
                            AuthButton { objectName: "auth-change-server"; look: Theme.Link; text: "Change"; enabled: page.enabledControls; onClicked: page.auth.changeServer() }
                        }
                        AuthField { label: page.auth.usernameLabel; field: SignInField.Username; stateText: page.auth.username }
                        Label { visible: page.auth.step === SignInStep.CreateForm; text: page.auth.hint; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        AuthField { id: passwordField; label: "Password"; field: SignInField.Password; secret: true }
                        AuthField { id: confirmField; visible: page.auth.step === SignInStep.CreateForm; label: "Confirm password"; field: SignInField.ConfirmPassword; secret: true }
                        AuthField {
                            visible: page.auth.showTokenField
                            label: page.auth.tokenLabel
                            field: SignInField.RegistrationToken
                            stateText: page.auth.registrationToken
                        }
                        Label { visible: page.auth.showTokenField; text: "Provided by your server administrator."; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS }
                        AuthButton {
                            objectName: "auth-show-token"
                            look: Theme.Link
                            visible: page.auth.showTokenButton
                            text: "I have a registration token"
                            enabled: page.enabledControls
                            onClicked: page.auth.revealTokenField()
                        }
                        ColumnLayout {
                            objectName: "auth-policies"
                            visible: page.auth.policies.length > 0
                            spacing: Theme.spacingM
                            Label { text: "Review this server's policies:"; color: Theme.mutedText }
                            Repeater {
                                model: page.auth.policies
                                delegate: AuthButton {
                                    required property int index
                                    required property string modelData
                                    objectName: "auth-policy" + index
                                    text: modelData
                                    look: Theme.Link
                                    onClicked: page.auth.openPolicy(index)
                                }
                            }
                            CheckBox {
                                objectName: "auth-accept-terms"
                                text: "I agree to these server policies"
                                checked: page.auth.policiesAccepted
                                enabled: page.enabledControls
                                // The box and its tick in the theme's input colours, the label as card text.
                                palette.windowText: Theme.text
                                palette.base: Theme.inputBackground
                                palette.light: Theme.hoverBackground
                                palette.mid: Theme.controlBorder
                                palette.text: Theme.accent
                                palette.highlight: Theme.accent
                                Accessible.name: text
                                onToggled: page.auth.setPoliciesAccepted(checked)
                            }
                        }
                    }

                    // Notice and general error.
                    ColumnLayout {
                        objectName: "auth-messages"
                        visible: page.auth.notice.length > 0 || page.auth.generalError.length > 0
                        Layout.fillWidth: true
                        spacing: Theme.spacingM
                        Label { objectName: "auth-notice"; visible: text.length > 0; text: page.auth.notice; color: Theme.mutedText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        Label { objectName: "auth-error"; visible: text.length > 0; text: page.auth.generalError; color: Theme.errorText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        AuthButton { objectName: "auth-error-details"; look: Theme.Link; visible: page.auth.details.length > 0; text: page.auth.detailsLabel; onClicked: page.auth.toggleErrorDetails() }
                        Label { objectName: "auth-error-details-text"; visible: page.auth.detailsExpanded; text: page.auth.details; color: Theme.mutedText; font.pixelSize: Theme.fontSizeS; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }

                    AuthButton {
                        objectName: "auth-submit"
                        visible: page.auth.step !== SignInStep.Accounts
                        Layout.fillWidth: true
                        Layout.preferredHeight: Theme.controlHeightXl
                        look: Theme.Primary
                        text: page.auth.primaryLabel
                        enabled: page.enabledControls
                        onClicked: page.submitForm()
                    }
                    AuthButton {
                        objectName: "auth-back"
                        visible: page.auth.step !== SignInStep.Accounts && page.auth.backLabel.length > 0
                        Layout.fillWidth: true
                        text: page.auth.backLabel
                        enabled: page.auth.backEnabled
                        onClicked: page.auth.goBack()
                    }
                    // Under a line in the card's border colour, 1 rem below it.
                    ColumnLayout {
                        visible: page.auth.showCreateFooter
                        Layout.fillWidth: true
                        spacing: Theme.rem
                        Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: Theme.border }
                        AuthButton {
                            objectName: "auth-create-account"
                            Layout.alignment: Qt.AlignHCenter
                            look: Theme.Link
                            text: "Create account"
                            enabled: page.auth.createEnabled
                            onClicked: page.auth.createAccount()
                        }
                    }
                }
            }
        }
    }
}
