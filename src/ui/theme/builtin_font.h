// The window's built-in face (Inter, from the program's resources): the face of its text and of
// generated avatars.
#pragma once

#include <QString>

namespace tovren::ui {

// The built-in family, loaded on first use; the application default when it did not load.
QString ui_font_family();

}  // namespace tovren::ui
