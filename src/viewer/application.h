#pragma once
// The application object's part: its title and its icon, fixed once before
// the window is made.

#include <QString>

namespace viewer {

// The executable's file name without its folder and without everything from
// its first dot, every character after the first in lower case.
QString ApplicationTitle(const QString& executablePath);

// Sets the title (error box caption, task-bar name) and the window icon.
void SetUpApplication();

}  // namespace viewer
