#pragma once

#include "pages/framework/style_slots.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace gui {

// A style slot's font as a real font.
QFont slotFont(const core::StyleFont& font);
// Colours a widget: background and text colour names of the style slots,
// and a font.
void applyStyle(QWidget* widget, const QString& background, const QString& text,
                const core::StyleFont& font);
void applyBackground(QWidget* widget, const QString& background);
// Removes every child widget at once; they are deleted later, since a
// handler may be running in one of them.
void clearChildren(QWidget* widget);
// "#rrggbb" of a colour name; black for an unknown name.
QString cssColour(const QString& name);

}  // namespace gui
