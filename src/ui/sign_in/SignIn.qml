import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sign-in screen: saved accounts, the sign-in form, the server step and the create-account
// form. Everything shown comes from the view's snapshot; every control calls one invokable.
Rectangle {
    id: page
    property QtObject auth: null
    readonly property var v: auth ? auth.view : ({})
    readonly property bool enabledControls: v.controlsEnabled === true
    color: "#174b3e"

    component AuthButton: Button {
        Accessible.name: text
    }

    component AuthField: ColumnLayout {
        id: fieldBox
        property string label
        property int field: 0
        property bool secret: false
        property alias input: textInput
        property string error: (page.v.fieldErrors || [])[field] || ""
        property bool revealed: false
        Layout.fillWidth: true
        spacing: 8
        Label { text: fieldBox.label; color: "#dbdee1"; font.weight: Font.Medium }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: textInput
                objectName: ["auth-server", "auth-username", "auth-password", "auth-confirm-password",
                             "auth-registration-token"][fieldBox.field]
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                enabled: page.enabledControls
                echoMode: fieldBox.secret && !fieldBox.revealed ? TextInput.Password : TextInput.Normal
                placeholderText: ["matrix.org or https://matrix.example.org", "", "Password", "Confirm password",
                                  "Registration token (optional)"][fieldBox.field]
                Accessible.name: fieldBox.error.length > 0 ? fieldBox.label + ". " + fieldBox.error : fieldBox.label
                text: page.auth ? [page.auth.server, page.auth.username, page.auth.password, page.auth.confirmation,
                                   page.auth.registrationToken][fieldBox.field] : ""
                onTextEdited: {
                    if (!page.auth) return
                    if (fieldBox.field === 0) page.auth.server = text
                    else if (fieldBox.field === 1) page.auth.username = text
                    else if (fieldBox.field === 2) page.auth.password = text
                    else if (fieldBox.field === 3) page.auth.confirmation = text
                    else page.auth.registrationToken = text
                }
                onAccepted: if (page.auth) page.auth.enterPressed(fieldBox.field)
                background: Rectangle {
                    color: "#2b2d31"
                    border.width: 1
                    border.color: fieldBox.error.length > 0 ? "#ff8b8e" : "#25262a"
                }
            }
            AuthButton {
                objectName: "auth-toggle-password" + fieldBox.field
                visible: fieldBox.secret
                enabled: page.enabledControls
                text: fieldBox.revealed ? "Hide" : "Show"
                ToolTip.visible: hovered
                ToolTip.text: text + " " + fieldBox.label.toLowerCase()
                Accessible.description: ToolTip.text
                onClicked: fieldBox.revealed = !fieldBox.revealed
            }
        }
        Label {
            objectName: "auth-field-error" + fieldBox.field
            visible: fieldBox.error.length > 0
            text: fieldBox.error
            color: "#ff8b8e"
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ScrollView {
        id: scroll
        objectName: "login-scroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            Item { Layout.preferredHeight: 32 }
            Rectangle {
                id: card
                objectName: "auth-card"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(464, scroll.availableWidth - 32)
                implicitHeight: cardColumn.implicitHeight + 48
                radius: 12
                color: "#151619"
                border.color: "#25262a"

                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 24

                    ColumnLayout {
                        spacing: 12
                        Label { objectName: "auth-title"; text: page.v.title || ""; color: "#dbdee1"; font.pixelSize: 30; font.weight: Font.Bold }
                        Label { objectName: "auth-subtitle"; text: page.v.subtitle || ""; color: "#949ba4"; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }

                    // Saved accounts.
                    ColumnLayout {
                        objectName: "saved-accounts"
                        visible: page.v.step === 0
                        Layout.fillWidth: true
                        spacing: 16
                        Repeater {
                            model: page.v.accounts || []
                            delegate: ColumnLayout {
                                objectName: "saved-account-" + modelData.id
                                Layout.fillWidth: true
                                spacing: 12
                                RowLayout {
                                    spacing: 8
                                    Rectangle {
                                        width: 36; height: 36; radius: 18; color: "#203b34"
                                        Label { anchors.centerIn: parent; text: modelData.initial; color: "#57c7a1" }
                                    }
                                    ColumnLayout {
                                        objectName: "account-identity"
                                        Layout.fillWidth: true
                                        spacing: 4
                                        Label { text: modelData.userId; color: "white"; elide: Text.ElideRight; Layout.fillWidth: true }
                                        Label { text: modelData.status; color: "#949ba4"; font.pixelSize: 12 }
                                    }
                                    AuthButton {
                                        objectName: "reconnect-account"
                                        text: modelData.button
                                        enabled: modelData.enabled
                                        onClicked: page.auth.reconnect(modelData.id)
                                    }
                                    AuthButton {
                                        objectName: "remove-account"
                                        text: "\u{1F5D1}"
                                        Accessible.name: "Remove account from this device"
                                        enabled: modelData.enabled
                                        opacity: enabled ? 1 : 0.5
                                        onClicked: page.auth.removeAccount(modelData.id)
                                    }
                                }
                                Label { visible: modelData.statusLine.length > 0; text: modelData.statusLine; color: "#949ba4"; font.pixelSize: 12 }
                                ColumnLayout {
                                    visible: modelData.confirming
                                    spacing: 8
                                    Label { text: "Remove this saved account from this device?"; color: "#dbdee1" }
                                    RowLayout {
                                        spacing: 8
                                        AuthButton { objectName: "confirm-remove-account"; text: "Remove"; onClicked: page.auth.confirmRemove(modelData.id) }
                                        AuthButton { objectName: "cancel-remove-account"; text: "Cancel"; onClicked: page.auth.cancelRemove() }
                                    }
                                }
                            }
                        }
                        Label { objectName: "saved-accounts-error"; visible: (page.v.accountsError || "").length > 0; text: page.v.accountsError || ""; color: "#ff8b8e"; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        RowLayout {
                            spacing: 12
                            Rectangle { Layout.fillWidth: true; height: 1; color: "#25262a" }
                            Label { text: "or"; color: "#949ba4"; font.pixelSize: 12 }
                            Rectangle { Layout.fillWidth: true; height: 1; color: "#25262a" }
                        }
                        AuthButton {
                            objectName: "auth-sign-in"
                            Layout.fillWidth: true
                            text: "Sign in"
                            enabled: page.enabledControls
                            onClicked: page.auth.openSignInForm()
                        }
                    }

                    // Server step.
                    ColumnLayout {
                        objectName: "auth-server-step"
                        visible: page.v.step === 2
                        Layout.fillWidth: true
                        spacing: 12
                        AuthField { label: "Server name or URL"; field: 0 }
                        Label { text: page.v.hint || ""; color: "#949ba4"; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }

                    // Sign-in and create-account forms.
                    ColumnLayout {
                        objectName: page.v.step === 3 ? "auth-create-form" : "auth-sign-in-form"
                        visible: page.v.step === 1 || page.v.step === 3
                        Layout.fillWidth: true
                        spacing: 16
                        RowLayout {
                            spacing: 12
                            Label { text: "Server: "; color: "#dbdee1" }
                            Label { objectName: "auth-server-label"; text: page.v.serverLabel || ""; color: "#949ba4"; elide: Text.ElideRight; Layout.fillWidth: true }
                            AuthButton { objectName: "auth-change-server"; text: "Change"; enabled: page.enabledControls; onClicked: page.auth.changeServer() }
                        }
                        AuthField { label: page.v.usernameLabel || ""; field: 1 }
                        Label { visible: page.v.step === 3; text: page.v.hint || ""; color: "#949ba4"; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        AuthField { label: "Password"; field: 2; secret: true }
                        AuthField { visible: page.v.step === 3; label: "Confirm password"; field: 3; secret: true }
                        AuthField { visible: page.v.showTokenField === true; label: page.v.tokenLabel || ""; field: 4 }
                        Label { visible: page.v.showTokenField === true; text: "Provided by your server administrator."; color: "#949ba4"; font.pixelSize: 12 }
                        AuthButton {
                            objectName: "auth-show-token"
                            visible: page.v.showTokenButton === true
                            text: "I have a registration token"
                            enabled: page.enabledControls
                            onClicked: page.auth.showTokenField()
                        }
                        ColumnLayout {
                            objectName: "auth-policies"
                            visible: (page.v.policies || []).length > 0
                            spacing: 8
                            Label { text: "Review this server's policies:"; color: "#949ba4" }
                            Repeater {
                                model: page.v.policies || []
                                delegate: AuthButton {
                                    objectName: "auth-policy" + index
                                    text: modelData
                                    flat: true
                                    onClicked: page.auth.openPolicy(index)
                                }
                            }
                            CheckBox {
                                objectName: "auth-accept-terms"
                                text: "I agree to these server policies"
                                checked: page.v.policiesAccepted === true
                                enabled: page.enabledControls
                                Accessible.name: text
                                onToggled: page.auth.setPoliciesAccepted(checked)
                            }
                        }
                    }

                    // Notice and general error.
                    ColumnLayout {
                        objectName: "auth-messages"
                        visible: (page.v.notice || "").length > 0 || (page.v.generalError || "").length > 0
                        Layout.fillWidth: true
                        spacing: 8
                        Label { objectName: "auth-notice"; visible: text.length > 0; text: page.v.notice || ""; color: "#949ba4"; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        Label { objectName: "auth-error"; visible: text.length > 0; text: page.v.generalError || ""; color: "#ff8b8e"; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        AuthButton { objectName: "auth-error-details"; visible: (page.v.details || "").length > 0; text: page.v.detailsLabel || ""; onClicked: page.auth.toggleErrorDetails() }
                        Label { objectName: "auth-error-details-text"; visible: page.v.detailsExpanded === true; text: page.v.details || ""; color: "#949ba4"; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }

                    AuthButton {
                        objectName: "auth-submit"
                        visible: page.v.step !== 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        text: page.v.primaryLabel || ""
                        enabled: page.enabledControls
                        onClicked: page.auth.submit()
                    }
                    AuthButton {
                        objectName: "auth-back"
                        visible: page.v.step !== 0 && (page.v.backLabel || "").length > 0
                        Layout.fillWidth: true
                        text: page.v.backLabel || ""
                        enabled: page.v.backEnabled === true
                        onClicked: page.auth.goBack()
                    }
                    RowLayout {
                        visible: page.v.showCreateFooter === true
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        AuthButton {
                            objectName: "auth-create-account"
                            text: "Create account"
                            flat: true
                            enabled: page.v.createEnabled === true
                            onClicked: page.auth.createAccount()
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
