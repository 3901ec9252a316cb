#pragma once

#include "core/model/style_slots.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QTreeView;

namespace gui {

// A style slot's font as a real font.
QFont slotFont(const core::StyleFont& font);
// Colours a widget: background and text colour names of the style slots,
// and a font.
void applyStyle(QWidget* widget, const QString& background, const QString& text,
                const core::StyleFont& font);
// The same where no text colour is prescribed: the text takes the colour
// that reads best on the background (readableTextOn).
void applyReadableStyle(QWidget* widget, const QString& background, const core::StyleFont& font);
void applyBackground(QWidget* widget, const QString& background);
// The look of an item button of a button list: that of applyReadableStyle,
// in a sheet of the button's own rules only. Lists hold hundreds of them,
// and they show neither scroll bars nor tooltips.
void applyListButtonStyle(QAbstractButton* button, const QString& background,
                          const core::StyleFont& font);
// Removes every child widget at once; they are deleted later, since a
// handler may be running in one of them.
void clearChildren(QWidget* widget);
// "#rrggbb" of a colour name; black for an unknown name.
QString cssColour(const QString& name);
// The rules every sheet of the window carries (scroll bars, tooltips), for
// the application's own sheet: widgets without a sheet of their own (the
// file dialog) look the same.
QString commonStyleRules();
// The colour of the ring a control wears while it has the keyboard: black
// or white, whichever stands out more (at least 3:1 on the default slots)
// from the fill and from the panels around it.
QString focusRingOn(const QString& fill);
// Black or white, whichever stands out more from `colour` (at least 4.5:1).
QColor standsOutFrom(const QColor& colour);
// The colours the window's sheets paint, kept on the widgets for what is
// painted over them: a panel's or field's background, a button's fill.
inline constexpr const char* kDrawnBackground = "drawnBackground";
inline constexpr const char* kDrawnFill = "drawnFill";

// The look of the table and of the navigation tree: rows in font D on
// background D, headings in font CC on background D.
void styleTableView(QTreeView* view);

// ---- Readable text

// The relative luminance of a colour, 0 (black) to 1 (white), as contrast
// ratios for readable text are measured.
double relativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);
// "black", or "white" where the background is dark enough that white reads
// better. Either way the contrast is at least 4.58:1, whatever the background.
QString readableTextOn(const QString& background);

// ---- Sizes in characters

// A width of `chars` characters in a font: that many digits zero.
int zeroWidths(const QFont& font, int chars);
// The width that shows `chars` characters of the widget's own font, or its
// whole caption where that is longer: a requested width never clips a
// caption.
int charsWide(QWidget* widget, int chars);

}  // namespace gui
