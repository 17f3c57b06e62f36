#include "app/gui/gui_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterTesselResources() { Q_INIT_RESOURCE(tessel); }

namespace tessel {

void InitGuiResources() { RegisterTesselResources(); }

QIcon AppIcon() { return QIcon(QStringLiteral(":/tessel/tessel.png")); }

QColor DesktopColour() { return QColor(58, 110, 165); }

}  // namespace tessel
