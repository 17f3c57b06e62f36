#pragma once
// What the window face takes from resources/: the icon, and the colour the
// main window is painted in.

#include <QColor>
#include <QIcon>

namespace tessel {

// Registers the Qt resource file (icon); call once before AppIcon.
void InitGuiResources();

// The program's icon (resources/tessel.png).
QIcon AppIcon();

// The desktop colour the main window is filled with. Linux desktops have no
// common setting for it, so this is the classic Windows desktop blue
// (58, 110, 165), the colour the practice staff know from the original.
QColor DesktopColour();

}  // namespace tessel
