/*
 * Turns a stored font name into a font drawn with one of three families. drawnFamily trims the
 * name, looks it up in a fixed table and, when it is not there, guesses from words in it;
 * drawnFont builds the QFont on that answer. monospacedLike starts from a finished font instead,
 * and missingDrawnFamilies checks that the three families can really be had. The only state kept
 * is the table, filled on the first lookup.
 */
#include "gui/kit/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

namespace gui {

namespace {

// Hand has no family of its own: drawnFamily draws it as italic serif.
enum class Kind { Sans, Serif, Mono, Hand };

// The families of the font list that are not drawn in the sans family.
// Regional variants ("Arial CE", "Times New Roman Greek") follow their base.
const QHash<QString, Kind>& knownFamilies() {
    // Static, so it is built once and the iterators drawnFamily takes in separate calls belong to
    // the same table.
    static const QHash<QString, Kind> table = [] {
        QHash<QString, Kind> t;
        for (const char* name : {"Roman",
                                 "MS Serif",
                                 "Cambria",
                                 "Constantia",
                                 "Georgia",
                                 "Times New Roman",
                                 "Times New Roman Baltic",
                                 "Times New Roman CE",
                                 "Times New Roman CYR",
                                 "Times New Roman Greek",
                                 "Times New Roman TUR",
                                 "Book Antiqua",
                                 "Algerian",
                                 "Baskerville Old Face",
                                 "Bell MT",
                                 "Bodoni MT",
                                 "Bodoni MT Black",
                                 "Bodoni MT Condensed",
                                 "Bookman Old Style",
                                 "Californian FB",
                                 "Calisto MT",
                                 "Castellar",
                                 "Century Schoolbook",
                                 "Centaur",
                                 "Century",
                                 "Colonna MT",
                                 "Cooper Black",
                                 "Copperplate Gothic Bold",
                                 "Copperplate Gothic Light",
                                 "Engravers MT",
                                 "Felix Titling",
                                 "Footlight MT Light",
                                 "Garamond",
                                 "SimSun",
                                 "NSimSun",
                                 "Mongolian Baiti"}) {
            t.insert(QString::fromLatin1(name), Kind::Serif);
        }
        for (const char* name :
             {"Fixedsys", "Terminal", "Courier", "Courier New", "Courier New Baltic",
              "Courier New CE", "Courier New CYR", "Courier New Greek", "Courier New TUR",
              "Consolas", "Lucida Console", "MS Gothic", "8514oem"}) {
            t.insert(QString::fromLatin1(name), Kind::Mono);
        }
        for (const char* name : {"Script", "Comic Sans MS", "Ink Free", "Bradley Hand ITC",
                                 "Chiller", "Forte", "Freestyle Script", "French Script MT"}) {
            t.insert(QString::fromLatin1(name), Kind::Hand);
        }
        return t;
    }();
    return table;
}

// The first group of words that matches wins, so their order matters: "DejaVu Sans Mono" gives
// Mono because mono is tried before sans, and "MS Sans Serif" gives Sans because sans is tried
// before serif. A name without any of the words, such as "Tahoma", gives Sans.
Kind guessKind(const QString& name) {
    const QString n = name.toLower();
    for (const char* word : {"mono", "courier", "console", "consol", "fixed", "terminal", "code"}) {
        if (n.contains(QLatin1String(word)))
            return Kind::Mono;
    }
    if (n.contains(QLatin1String("sans")))
        return Kind::Sans;
    for (const char* word : {"serif", "times", "roman", "georgia", "garamond", "book"}) {
        if (n.contains(QLatin1String(word)))
            return Kind::Serif;
    }
    for (const char* word : {"script", "hand"}) {
        if (n.contains(QLatin1String(word)))
            return Kind::Hand;
    }
    return Kind::Sans;
}

}  // namespace

DrawnFamily drawnFamily(const QString& storedName) {
    const QString name = storedName.trimmed();
    // The lookup is case-sensitive: "courier new" misses the entry "Courier New", but guessKind
    // lowers the name and still finds Mono.
    const auto known = knownFamilies().constFind(name);
    switch (known != knownFamilies().constEnd() ? *known : guessKind(name)) {
        case Kind::Serif:
            return {drawnFamilies::serif, false};
        case Kind::Mono:
            return {drawnFamilies::mono, false};
        case Kind::Hand:
            return {drawnFamilies::serif, true};
        case Kind::Sans:
            break;
    }
    return {drawnFamilies::sans, false};
}

QFont drawnFont(const QString& storedName, double points, bool bold) {
    const DrawnFamily drawn = drawnFamily(storedName);
    QFont font(drawn.family);
    // Qt refuses a size of 0 or less, so the font then keeps its default size.
    if (points > 0)
        font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(drawn.italic);
    return font;
}

QFont monospacedLike(const QFont& font) {
    QFont mono(font);
    mono.setFamily(drawnFamilies::mono);
    mono.setItalic(false);
    // With the hint Qt looks for another fixed-width font if the family is not installed.
    mono.setStyleHint(QFont::Monospace);
    return mono;
}

QStringList missingDrawnFamilies() {
    QStringList missing;
    for (const QString& family : {drawnFamilies::sans, drawnFamilies::serif, drawnFamilies::mono}) {
        // QFontInfo describes the font Qt really matched, so a name other than the one asked for
        // means a substitute. An empty result means that all three families were found.
        if (QFontInfo(QFont(family)).family() != family)
            missing.push_back(family);
    }
    return missing;
}

}  // namespace gui
