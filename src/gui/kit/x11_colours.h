#pragma once

#include <QColor>
#include <QString>

namespace gui {

// A colour by its X11 name ("gray35", "SlateBlue1", "light grey"; case and
// blanks do not matter) or by "#rrggbb"; invalid when unknown. Qt knows
// only the SVG names, which lack most of these.
QColor x11Colour(const QString& name);

}  // namespace gui
