// The desktop's file chooser, asked through the XDG desktop portal on the session bus
// (org.freedesktop.portal.FileChooser.OpenFile and SaveFile; the answer comes as the Response signal of the
// request object the call names). Where no portal answers the call (many X11 desktops run none), Qt's
// own file dialog asks instead.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace tovren::ui {

struct ChosenFiles {
  enum class Outcome { Chosen, Dismissed, Failed };
  Outcome outcome = Outcome::Dismissed;
  std::vector<std::filesystem::path> paths;  // local files only, in the chooser's order
  std::string error;                         // why the chooser did not open
};

// Opens the chooser for files (no folders), several at once unless told, with this title; ends when
// the user answers. Fails only when neither the portal nor Qt's dialog can ask.
QCoro::Task<ChosenFiles> choose_files(QString title, bool multiple = true);

// The save prompt (SaveFile) starting in `folder` with `name` proposed: the one chosen destination,
// a dismissal, or the failure.
QCoro::Task<ChosenFiles> choose_save_path(QString title, std::filesystem::path folder, QString name);

}  // namespace tovren::ui
