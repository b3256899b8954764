import QtQuick
import QtQuick.Layouts
import Tovren

// One directory entry: its picture (or generated initial), the Space badge, name, address, topic,
// member count and the Join / Joining... / View button.
Rectangle {
    id: cardItem
    property directoryCardItem card
    property color primaryText: Theme.fixedText
    property color mutedText: Theme.fixedMutedText
    property string spaceLabel: ""
    signal activated(string actionId)
    implicitHeight: Math.max(Theme.directoryCardHeight, column.implicitHeight + Theme.rem * 2)
    radius: Theme.radiusXxl
    color: Theme.controlBackground

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem * 0.75

        RowLayout {
            Layout.fillWidth: true
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: Theme.controlHeightXxl
                implicitHeight: Theme.controlHeightXxl
                AvatarView {
                    anchors.fill: parent
                    visible: cardItem.card.avatar !== undefined && cardItem.card.avatar !== null
                    image: visible ? cardItem.card.avatar : null
                    circular: true
                }
                Rectangle {
                    anchors.fill: parent
                    visible: cardItem.card.avatar === undefined || cardItem.card.avatar === null
                    radius: width / 2
                    color: cardItem.card.avatarBackground || Theme.tileFallback
                    Text {
                        anchors.centerIn: parent
                        text: cardItem.card.initial || ""
                        color: cardItem.card.avatarForeground || Theme.onAccent
                        font.pixelSize: Theme.fontSizeXl
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                visible: cardItem.card.isSpace === true
                Layout.alignment: Qt.AlignTop
                implicitWidth: badgeText.implicitWidth + Theme.rem
                implicitHeight: badgeText.implicitHeight + Theme.rem * 0.5
                radius: Theme.rem * 0.375
                color: Theme.inputBackground
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: cardItem.spaceLabel
                    color: cardItem.primaryText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.25
            Text {
                objectName: "discover-title-" + (cardItem.card.roomId || "")
                Layout.fillWidth: true
                text: cardItem.card.title || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: cardItem.primaryText
                font.pixelSize: Theme.rem
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "discover-address-" + (cardItem.card.roomId || "")
                Layout.fillWidth: true
                text: cardItem.card.address || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: cardItem.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
        Text {
            objectName: "discover-topic-" + (cardItem.card.roomId || "")
            Layout.fillWidth: true
            text: cardItem.card.topic || ""
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 6
            lineHeightMode: Text.FixedHeight
            lineHeight: 20 * Theme.rem / 16
            color: cardItem.mutedText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Item { Layout.fillHeight: true }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.75
            RowLayout {
                spacing: Theme.rem * 0.5
                Icon { name: "members"; size: Theme.iconSizeXs; color: cardItem.mutedText }
                Text {
                    objectName: "discover-members-" + (cardItem.card.roomId || "")
                    text: cardItem.card.membersText || ""
                    color: cardItem.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
            TextButton {
                objectName: "directory-join-" + (cardItem.card.roomId || "")
                Layout.fillWidth: true
                text: cardItem.card.buttonLabel || ""
                Accessible.name: text
                highlighted: cardItem.card.buttonPrimary === true
                enabled: cardItem.card.buttonEnabled === true
                onClicked: cardItem.activated(cardItem.card.actionId)
            }
        }
    }
}
