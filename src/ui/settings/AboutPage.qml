import QtQuick
import QtQuick.Layouts
import Tovren

// The product and its build, its website, and the licences of the components it is built from.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidth, parent ? parent.width : Theme.settingsPageWidth)

    SettingsPageTitle { text: "Tovren" }
    SettingsText { objectName: "about-build"; secondary: true; text: page.view.buildLine }
    TextButton {
        objectName: "about-website"
        text: page.view.websiteLabel
        onClicked: page.view.openWebsite()
    }
    SettingsDivider {}
    SettingsText { text: "Third-party licenses"; size: 1.125; font.weight: Font.DemiBold }
    TextButton {
        objectName: "about-licenses"
        text: "Read third-party licenses"
        onClicked: page.view.openLicenses()
    }
}
