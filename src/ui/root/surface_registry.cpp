#include "ui/root/surface_registry.h"

#include <initializer_list>

#include "ui/root/root_views.h"
#include "ui/root/tovren.h"
#include "ui/test_seams.h"

namespace tovren::ui {

namespace {
// A QML file of a view's entry: the file takes the view under `property`.
struct ViewFile {
  const char* name;
  const char* qml_file;
  const char* property = "view";
};

void add_view_files(std::vector<Surface>& list, const char* view_type, QObject* (*view)(Tovren&), std::initializer_list<ViewFile> files) {
  for (const ViewFile& file : files)
    list.push_back({QString::fromLatin1(file.name), QString::fromLatin1(file.qml_file),
                    {{QString::fromLatin1(file.property), QString::fromLatin1(view_type), view}}});
}

QObject* root_itself(Tovren& t) { return &t; }
}  // namespace

const std::vector<Surface>& surfaces() {
  static const std::vector<Surface> list = [] {
    std::vector<Surface> files = {
        {"workspace", "root/Workspace.qml", {{"root", "Tovren", root_itself}}},
        // The pop-out viewer's content, with a stage of its own (its window is made by the root).
        {"call-viewer",
         "call/CallViewer.qml",
         {{"view", "CallViewer", [](Tovren& t) -> QObject* { return new call_presentation::CallViewer(t, &t, new CallStage, 0, &t); }}}},
        // The room's call area, the stage over the bar, as the workspace makes it from its file.
        {"call-area",
         "call/CallArea.qml",
         {{"bar", "CallBar", [](Tovren& t) -> QObject* { return t.call_bar(); }},
          {"stage", "CallStage", [](Tovren& t) -> QObject* { return t.call_stage(); }}}},
        // The user widget's audio menu: the widget's menu, with the voice settings' choosers.
        {"user-audio-menu",
         "user_widget/UserAudioMenu.qml",
         {{"widget", "UserWidget", [](Tovren& t) -> QObject* { return t.user_widget(); }},
          {"voice", "VoiceSettingsView", [](Tovren& t) -> QObject* { return t.voice_settings(); }}}},
    };
#define TOVREN_VIEW_FILES(Type, qml_name, name, pushed_in, push, ...) \
  add_view_files(files, #Type, [](Tovren& t) -> QObject* { return t.name(); }, {__VA_ARGS__});
    TOVREN_ROOT_VIEWS(TOVREN_VIEW_FILES)
#undef TOVREN_VIEW_FILES
    return files;
  }();
  return list;
}

}  // namespace tovren::ui
