pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The settings window over the main window: the sidebar (who is signed in, the page tabs, the
// account buttons) and the content column (the header with the page title and the close button,
// then the selected page). Escape and the close button close it.
ModalDialogFrame {
    id: dialog
    required property SettingsWindowView view
    // The push-to-talk block of the Voice & Video page.
    property PttSettingsView pttView: null
    // The audio half of the Voice & Video page: devices, volumes, processing, the microphone test.
    property VoiceSettingsView voiceView: null
    layerId: "settings-overlay"
    title: "Settings"
    closing: view.closing

    readonly property color textColor: Theme.text
    readonly property color secondaryColor: Theme.mutedText
    readonly property color dividerColor: Theme.border

    OverlayPanel {
        id: card
        objectName: "settings-window"
        anchors.margins: Theme.rem * 1.5
        color: Theme.sunkenBackground
        // A press inside the window stays there.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

        RowLayout {
            anchors.fill: parent
            anchors.margins: Theme.spacingHairline
            spacing: 0

            SettingsSidebarColumn {
                objectName: "settings-sidebar"
                Layout.fillHeight: true
                Layout.preferredWidth: Theme.settingsSidebarWidth

                RowLayout {
                    objectName: "settings-identity"
                    Layout.fillWidth: true
                    Layout.bottomMargin: Theme.rem * 0.75
                    spacing: Theme.rem * 0.75
                    Item {
                        Layout.preferredWidth: Theme.controlHeightXlPlus
                        Layout.preferredHeight: Theme.controlHeightXlPlus
                        AvatarView {
                            anchors.fill: parent
                            visible: hasImage
                            image: dialog.view.avatar
                            circular: true
                        }
                        GeneratedAvatar {
                            anchors.fill: parent
                            visible: dialog.view.signedIn && (dialog.view.avatar === undefined || dialog.view.avatar === null)
                            name: dialog.view.avatarName
                            text: dialog.view.avatarInitial
                            circular: true
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: !dialog.view.signedIn
                            radius: width / 2
                            color: Theme.accent
                            Text {
                                anchors.centerIn: parent
                                text: "?"
                                color: Theme.onAccent
                                font.pixelSize: Theme.fontSizeXl
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        Text {
                            objectName: "settings-identity-name"
                            Layout.fillWidth: true
                            text: dialog.view.nameLine
                            color: dialog.textColor
                            font.pixelSize: Theme.rem
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                            elide: Text.ElideRight
                        }
                        Text {
                            text: "User Settings"
                            color: dialog.secondaryColor
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                    }
                }
                Text {
                    text: "USER SETTINGS"
                    color: dialog.secondaryColor
                    font.pixelSize: Theme.rem * 0.75
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                    Layout.leftMargin: Theme.rem * 0.75
                }
                Repeater {
                    model: dialog.view.userTabs
                    SettingsTab {
                        required property settingsTabItem modelData
                        entry: modelData
                        Layout.fillWidth: true
                        onClicked: dialog.view.selectPage(modelData.page)
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.rem * 0.5
                    Layout.bottomMargin: Theme.rem * 0.5
                    height: Theme.hairline
                    color: Theme.border
                }
                Text {
                    text: "APP SETTINGS"
                    color: dialog.secondaryColor
                    font.pixelSize: Theme.rem * 0.75
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                    Layout.leftMargin: Theme.rem * 0.75
                }
                Repeater {
                    model: dialog.view.appTabs
                    SettingsTab {
                        required property settingsTabItem modelData
                        entry: modelData
                        Layout.fillWidth: true
                        onClicked: dialog.view.selectPage(modelData.page)
                    }
                }
                Item { Layout.fillHeight: true }
                TextButton {
                    objectName: "switch-account"
                    visible: dialog.view.signedIn
                    Layout.fillWidth: true
                    text: "Switch account"
                    tooltip: "Leave the current call and choose another saved account"
                    enabled: dialog.view.switchAccountEnabled
                    onClicked: dialog.view.switchAccount()
                }
                SettingsActionButton {
                    Layout.fillWidth: true
                    text: dialog.view.accountButtonLabel
                    onClicked: dialog.view.pressAccountButton()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.controlHeightXxxl
                    color: "transparent"
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.rem * 1.25
                        anchors.rightMargin: Theme.rem * 1.25
                        Text {
                            objectName: "settings-title"
                            Layout.fillWidth: true
                            text: dialog.view.title
                            color: dialog.textColor
                            font.pixelSize: Theme.rem
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        PanelCloseButton {
                            objectName: "close-settings"
                            label: "Close settings"
                            onClicked: dialog.view.close()
                            LazyTooltip { text: "Close settings"; shown: parent.hovered }
                        }
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: Theme.hairline
                        color: dialog.dividerColor
                    }
                }
                ScrollColumn {
                    objectName: "settings-content"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    BoundLoader {
                        width: parent.width
                        sourceComponent: dialog.view.pageNeedsSession ? signedOutPage
                                         : dialog.view.page === SettingsPage.MyAccount ? myAccountPage
                                         : dialog.view.page === SettingsPage.Devices ? devicesPage
                                         : dialog.view.page === SettingsPage.DataPrivacy ? dataPrivacyPage
                                         : dialog.view.page === SettingsPage.Notifications ? notificationsPage
                                         : dialog.view.page === SettingsPage.VoiceVideo && dialog.pttView ? voiceVideoPage
                                         : dialog.view.page === SettingsPage.Sounds ? soundsPage
                                         : dialog.view.page === SettingsPage.Appearance ? appearancePage
                                         : dialog.view.page === SettingsPage.Accessibility ? accessibilityPage
                                         : dialog.view.page === SettingsPage.About ? aboutPage
                                         : null
                    }
                }
            }
        }
    }
    BoundLoader {
        anchors.fill: card
        active: dialog.view.security.resetConfirmationOpen === true && !dialog.view.closing
        sourceComponent: ResetRecoveryDialog { view: dialog.view }
    }
    Component { id: signedOutPage; SignedOutAccountPage { view: dialog.view } }
    Component { id: myAccountPage; MyAccountPage { view: dialog.view } }
    Component { id: dataPrivacyPage; DataPrivacyPage { view: dialog.view } }
    Component { id: devicesPage; DevicesPage { view: dialog.view } }
    Component { id: notificationsPage; NotificationsPage { view: dialog.view } }
    Component {
        id: voiceVideoPage
        ColumnLayout {
            spacing: Theme.rem
            BoundLoader {
                Layout.fillWidth: true
                active: dialog.voiceView !== null
                sourceComponent: VoiceDevicesSection { view: dialog.voiceView }
            }
            PushToTalkSettings { Layout.fillWidth: true; view: dialog.pttView }
            // In push-to-talk mode the Sounds page's push-to-talk tone switch follows the block.
            Repeater {
                model: dialog.pttView.voiceMode === PttSettingsView.PushToTalk ? Array.from(dialog.view.soundRows).filter(row => row.elementId === "push-to-talk-sounds") : []
                SoundToggleRow {
                    required property soundRowItem modelData
                    Layout.fillWidth: true
                    row: modelData
                    onToggled: (value) => dialog.view.setSound(modelData.elementId, value)
                }
            }
            BoundLoader {
                Layout.fillWidth: true
                active: dialog.voiceView !== null
                sourceComponent: VoiceProcessingSection { view: dialog.voiceView }
            }
        }
    }
    Component { id: soundsPage; SoundsPage { view: dialog.view } }
    Component { id: appearancePage; AppearancePage { view: dialog.view } }
    Component { id: accessibilityPage; AccessibilityPage { view: dialog.view } }
    Component { id: aboutPage; AboutPage { view: dialog.view } }
}
