/*
 * Finds a colour by name in a hash filled from the included table on first use; names that start
 * with # and are not in it go to QColor.
 */
#include "gui/kit/x11_colours.h"

#include <QHash>

namespace gui {

namespace {

struct NamedColour {
    const char* name;
    unsigned rgb;
};

constexpr NamedColour kColours[] = {
#include "gui/kit/x11_colour_table.inc"
};

}  // namespace

QColor x11Colour(const QString& name) {
    static const QHash<QString, unsigned> table = [] {
        QHash<QString, unsigned> t;
        for (const NamedColour& c : kColours)
            t.insert(QString::fromLatin1(c.name), c.rgb);
        return t;
    }();
    // "Light Grey" is looked up as "lightgrey", so table names must be lower case without blanks.
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    const auto it = table.constFind(key);
    if (it != table.constEnd())
        return QColor::fromRgb(*it);
    return name.startsWith(QLatin1Char('#')) ? QColor(name) : QColor();
}

}  // namespace gui
