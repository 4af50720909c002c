#pragma once
// The application object's part: its title, its icon, its desktop entry and
// the language of Qt's own texts, fixed once before the window is made.

#include <QString>

namespace viewer {

// The id the desktop entry, the icons and the metainfo are named by.
inline constexpr char kDesktopId[] = "io.github.stereo.Stereo";

// The executable's file name without its folder and without everything from
// its first dot, every character after the first in lower case.
QString ApplicationTitle(const QString& executablePath);

// Makes the texts Qt's own widgets show (dialog titles and buttons, the error
// box's button) German, whatever the user's locale. False when Debian's
// translation is not installed; Qt then speaks English.
bool InstallPlatformTranslation();

// Sets the title (error box caption, task-bar name), the desktop entry, the
// window icon and the German platform texts. Call before any widget exists.
void SetUpApplication();

}  // namespace viewer
