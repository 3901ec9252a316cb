#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace gui {

// The families the window draws with. Every family name a project may
// store (the style slots' fonts, the sketch's Arial) is drawn in one of
// these, chosen here, so that the window looks the same on every machine
// that has them, whatever else is installed there. The package depends on
// the fonts that hold them.
namespace drawnFamilies {
inline const QString sans = QStringLiteral("DejaVu Sans");
inline const QString serif = QStringLiteral("DejaVu Serif");
inline const QString mono = QStringLiteral("DejaVu Sans Mono");
}  // namespace drawnFamilies

// What a family name is drawn in: one of the families above, italic for the
// handwriting faces.
struct DrawnFamily {
    QString family;
    bool italic = false;
};

// The drawn family of a stored family name: the names of the font list by a
// table, any other name by what it says of itself ("Mono", "Courier",
// "Serif", "Times", ...), else the sans family.
DrawnFamily drawnFamily(const QString& storedName);

// A font of a stored family name at a size in points, bold or not.
QFont drawnFont(const QString& storedName, double points, bool bold = false);

// The same family at the same size, monospaced: the face script editors use.
QFont monospacedLike(const QFont& font);

// Whether every drawn family is installed: false means the window falls
// back to whatever the system offers.
QStringList missingDrawnFamilies();

}  // namespace gui
