pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The room's call area: the call stage over the call bar. Made from its file the first time the
// area shows, so a start loads and makes none of the call's items. Without the stage, its height
// is the bar's.
ColumnLayout {
    id: area
    required property CallBarView bar
    required property CallStageView stage
    spacing: 0
    clip: true
    CallStage {
        objectName: "call-stage"
        visible: area.bar.stageShown && implicitHeight > 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
        view: area.stage
    }
    CallBar {
        Layout.fillWidth: true
        view: area.bar
    }
}
