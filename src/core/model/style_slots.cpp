/*
 * Manages the fonts and background colours of four style slots and offers the colour and font
 * names to choose from. UpdateConstants lays the stored records over the built-in defaults, writes
 * the result back, and unpacks it into the static font and colour members that other code can read
 * directly. setSlotField changes the records through MATRIX but not those members, so
 * UpdateConstants has to run again before a change shows in them. reset empties the members and
 * MATRIX and leaves the store alone. The two name lists are independent of all this and are built
 * on first use.
 */
#include "core/model/style_slots.h"

#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/store_journal.h"
#include "core/store/value_literal.h"

namespace core {

using namespace records;

// The slot records as last read from the store. setSlotField edits and writes back this list, so
// it has to be filled by UpdateConstants first. It is one list for the whole process, not one per
// thread.
List FrameVisualization::MATRIX;
// The plain font of slots A to D, derived from MATRIX. These are copies: a changed record does not
// reach them until UpdateConstants runs again.
StyleFont FrameVisualization::FontTypeA, FrameVisualization::FontTypeB,
    FrameVisualization::FontTypeC, FrameVisualization::FontTypeD;
// The doubled letters are the bold partners: same family and size as the single letter, set in the
// same step so that the two cannot drift apart.
StyleFont FrameVisualization::FontTypeAA, FrameVisualization::FontTypeBB,
    FrameVisualization::FontTypeCC, FrameVisualization::FontTypeDD;
// Background colour names, taken as text from field 2 of the slot records. Nothing here checks
// them against getColors.
QString FrameVisualization::BgColorTypeA, FrameVisualization::BgColorTypeB,
    FrameVisualization::BgColorTypeC, FrameVisualization::BgColorTypeD;

// UpdateConstants takes its set of slots, their order and the first field of new rows from this
// list. A slot that is not in it is not written back.
List FrameVisualization::getDefaultMatrix() {
    return defaultFrameColors();
}

namespace {

// A size is a whole number in the defaults and a decimal text once chosen
// on the colours page.
double sizeOf(const Value& v) {
    // Numbers are used as they are; only other values take the way through text below.
    if (v.isNumber())
        return v.toFloat();
    bool ok = false;
    const double d = plainText(v).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

}  // namespace

// Runs in three steps: merge the stored records into the defaults, store the merged slots, then
// unpack them into the static members. Calling it again without a change in between gives the same
// slots, since a complete stored record simply replaces the default values with its own. It does
// not check the access level, unlike setSlotField, although it writes to the store.
void FrameVisualization::UpdateConstants() {
    // The old records serve twice: as the source of the user's choices in the merge and as the
    // records keepStoredRecords compares the new slots with.
    MATRIX = Database::get_root_matrix({ID});
    List slots;
    // The defaults drive the outer loop, so the result has exactly one row per default row, in the
    // order of the defaults. A missing record is thereby filled in, and a stored record whose slot
    // has no default is dropped.
    for (const Value& defaults : getDefaultMatrix()) {
        // A copy of the field list, so that the merge replaces fields in the copy and not in the
        // default row.
        List fields = defaults.list();
        // The loop does not stop at the first match, so with duplicate records for a slot the last
        // one in store order wins. The length test must come before f[1] is read, because a short
        // record may not have that field.
        for (const Value& stored : MATRIX) {
            const List& f = stored.list();
            // A record of another length (from a damaged file) says nothing.
            if (f.size() != FRAME_COLORS_FIELDS || f[1] != fields[1])
                continue;
            // Starts at 1 because field 0 keeps the value from the default row. Field 1 is copied
            // as well, but it was just found equal, so the slot still matches later duplicates.
            // For example, a default of A, "white smoke", "Arial", 10 and a stored A, "navy",
            // "Arial", "12" give A, "navy", "Arial", "12".
            for (std::size_t i = 1; i < FRAME_COLORS_FIELDS; ++i)
                fields[i] = f[i];
        }
        slots.push_back(Value::makeList(std::move(fields)));
    }
    // MATRIX still holds the old records here, which is what keepStoredRecords needs; reading the
    // store again before this call would lose the comparison. The slots are moved from and must
    // not be used afterwards.
    Database::replace_root_matrix({ID}, Database::keepStoredRecords(MATRIX, std::move(slots)));
    // Read back so that MATRIX matches what the store now holds, added default rows included. The
    // members below and later edits by setSlotField both work from this list.
    MATRIX = Database::get_root_matrix({ID});
    for (const Value& record : MATRIX) {
        const List& f = record.list();
        // The field layout used here is 1 for the slot letter, 2 for the colour, 3 for the font
        // family and 4 for the size. Callers of setSlotField pass the same numbers.
        const QString letter = plainText(f[1]);
        // The size goes through sizeOf because it can be a number or a text, so an unreadable size
        // leaves the family intact and only sets the size to 0.
        const StyleFont font{plainText(f[3]), sizeOf(f[4]), false};
        // Built from the plain font, so just the last member differs.
        const StyleFont bold{font.family, font.size, true};
        const QString colour = plainText(f[2]);
        // One branch sets all three members of a slot. A letter other than these four changes
        // nothing, and a slot without a record keeps the values it had before, since the members
        // are not cleared first.
        if (letter == CONFIG_A) {
            FontTypeA = font, FontTypeAA = bold, BgColorTypeA = colour;
        } else if (letter == CONFIG_B) {
            FontTypeB = font, FontTypeBB = bold, BgColorTypeB = colour;
        } else if (letter == CONFIG_C) {
            FontTypeC = font, FontTypeCC = bold, BgColorTypeC = colour;
        } else if (letter == CONFIG_D) {
            FontTypeD = font, FontTypeDD = bold, BgColorTypeD = colour;
        }
    }
}

// Returns a reference to a list that lives until the program ends, so callers may hold on to it.
// The order is fixed: plain names first, then the numbered shades, then the grays. Spelling
// differs between the groups, with "slate blue" in the first and "SlateBlue1" in the second, so a
// search for a name has to use the exact form.
const QStringList& FrameVisualization::getColors() {
    // The lambda runs once, on the first call. C++ makes the start-up of a local static safe when
    // several threads arrive together, and the list is const afterwards.
    static const QStringList colours = [] {
        QStringList out{"snow",
                        "ghost white",
                        "white smoke",
                        "gainsboro",
                        "floral white",
                        "old lace",
                        "linen",
                        "antique white",
                        "papaya whip",
                        "blanched almond",
                        "bisque",
                        "peach puff",
                        "navajo white",
                        "lemon chiffon",
                        "mint cream",
                        "azure",
                        "alice blue",
                        "lavender",
                        "lavender blush",
                        "misty rose",
                        "dark slate gray",
                        "dim gray",
                        "slate gray",
                        "light slate gray",
                        "gray",
                        "light grey",
                        "midnight blue",
                        "navy",
                        "cornflower blue",
                        "dark slate blue",
                        "slate blue",
                        "medium slate blue",
                        "light slate blue",
                        "medium blue",
                        "royal blue",
                        "blue",
                        "dodger blue",
                        "deep sky blue",
                        "sky blue",
                        "light sky blue",
                        "steel blue",
                        "light steel blue",
                        "light blue",
                        "powder blue",
                        "pale turquoise",
                        "dark turquoise",
                        "medium turquoise",
                        "turquoise",
                        "cyan",
                        "light cyan",
                        "cadet blue",
                        "medium aquamarine",
                        "aquamarine",
                        "dark green",
                        "dark olive green",
                        "dark sea green",
                        "sea green",
                        "medium sea green",
                        "light sea green",
                        "pale green",
                        "spring green",
                        "lawn green",
                        "medium spring green",
                        "green yellow",
                        "lime green",
                        "yellow green",
                        "forest green",
                        "olive drab",
                        "dark khaki",
                        "khaki",
                        "pale goldenrod",
                        "light goldenrod yellow",
                        "light yellow",
                        "yellow",
                        "gold",
                        "light goldenrod",
                        "goldenrod",
                        "dark goldenrod",
                        "rosy brown",
                        "indian red",
                        "saddle brown",
                        "sandy brown",
                        "dark salmon",
                        "salmon",
                        "light salmon",
                        "orange",
                        "dark orange",
                        "coral",
                        "light coral",
                        "tomato",
                        "orange red",
                        "red",
                        "hot pink",
                        "deep pink",
                        "pink",
                        "light pink",
                        "pale violet red",
                        "maroon",
                        "medium violet red",
                        "violet red",
                        "medium orchid",
                        "dark orchid",
                        "dark violet",
                        "blue violet",
                        "purple",
                        "medium purple",
                        "thistle"};
        // Numbered shades: base name and the numbers appended in turn.
        const std::pair<const char*, const char*> shades[] = {{"snow", "234"},
                                                              {"seashell", "234"},
                                                              {"AntiqueWhite", "1234"},
                                                              {"bisque", "234"},
                                                              {"PeachPuff", "234"},
                                                              {"NavajoWhite", "234"},
                                                              {"LemonChiffon", "234"},
                                                              {"cornsilk", "234"},
                                                              {"ivory", "234"},
                                                              {"honeydew", "234"},
                                                              {"LavenderBlush", "234"},
                                                              {"MistyRose", "234"},
                                                              {"azure", "234"},
                                                              {"SlateBlue", "1234"},
                                                              {"RoyalBlue", "1234"},
                                                              {"blue", "24"},
                                                              {"DodgerBlue", "234"},
                                                              {"SteelBlue", "1234"},
                                                              {"DeepSkyBlue", "234"},
                                                              {"SkyBlue", "1234"},
                                                              {"LightSkyBlue", "1234"},
                                                              {"SlateGray", "1234"},
                                                              {"LightSteelBlue", "1234"},
                                                              {"LightBlue", "1234"},
                                                              {"LightCyan", "234"},
                                                              {"PaleTurquoise", "1234"},
                                                              {"CadetBlue", "1234"},
                                                              {"turquoise", "1234"},
                                                              {"cyan", "234"},
                                                              {"DarkSlateGray", "1234"},
                                                              {"aquamarine", "24"},
                                                              {"DarkSeaGreen", "1234"},
                                                              {"SeaGreen", "123"},
                                                              {"PaleGreen", "1234"},
                                                              {"SpringGreen", "234"},
                                                              {"green", "234"},
                                                              {"chartreuse", "234"},
                                                              {"OliveDrab", "124"},
                                                              {"DarkOliveGreen", "1234"},
                                                              {"khaki", "1234"},
                                                              {"LightGoldenrod", "1234"},
                                                              {"LightYellow", "234"},
                                                              {"yellow", "234"},
                                                              {"gold", "234"},
                                                              {"goldenrod", "1234"},
                                                              {"DarkGoldenrod", "1234"},
                                                              {"RosyBrown", "1234"},
                                                              {"IndianRed", "1234"},
                                                              {"sienna", "1234"},
                                                              {"burlywood", "1234"},
                                                              {"wheat", "1234"},
                                                              {"tan", "124"},
                                                              {"chocolate", "123"},
                                                              {"firebrick", "1234"},
                                                              {"brown", "1234"},
                                                              {"salmon", "1234"},
                                                              {"LightSalmon", "234"},
                                                              {"orange", "234"},
                                                              {"DarkOrange", "1234"},
                                                              {"coral", "1234"},
                                                              {"tomato", "234"},
                                                              {"OrangeRed", "234"},
                                                              {"red", "234"},
                                                              {"DeepPink", "234"},
                                                              {"HotPink", "1234"},
                                                              {"pink", "1234"},
                                                              {"LightPink", "1234"},
                                                              {"PaleVioletRed", "1234"},
                                                              {"maroon", "1234"},
                                                              {"VioletRed", "1234"},
                                                              {"magenta", "234"},
                                                              {"orchid", "1234"},
                                                              {"plum", "1234"},
                                                              {"MediumOrchid", "1234"},
                                                              {"DarkOrchid", "1234"},
                                                              {"purple", "1234"},
                                                              {"MediumPurple", "1234"},
                                                              {"thistle", "1234"}};
        // Each character of the second string is one shade, so {"snow", "234"} adds snow2, snow3
        // and snow4, and {"blue", "24"} adds only blue2 and blue4. Among the X11 colours blue1 is
        // the same as blue and blue3 the same as medium blue, which the plain names already hold.
        // Shades of more than one digit cannot be written this way: "10" would add a 1 and a 0.
        for (const auto& [base, numbers] : shades) {
            // Stops at the zero that ends the string, so an empty string would add nothing for its
            // base. Names and digits are plain ASCII, which the Latin-1 conversions carry over
            // unchanged.
            for (const char* n = numbers; *n; ++n)
                out.push_back(QString::fromLatin1(base) + QLatin1Char(*n));
        }
        // Adds gray1 to gray99 without two of them, 97 names in all. In the X11 colours gray41 is
        // the same shade as dim gray and gray96 the same as white smoke, and both of those are
        // among the plain names.
        for (int i = 1; i <= 99; ++i) {
            if (i != 41 && i != 96)
                out.push_back(QStringLiteral("gray%1").arg(i));
        }
        return out;
    }();
    return colours;
}

// Like getColors, hands out one const list that is built on the first call and lives until the
// program ends. The families are fixed text, not a query of the system, so a name here does not
// mean that the font is installed. The order is the one written below and is not strictly
// alphabetical, so a lookup must not rely on sorting.
const QStringList& FrameVisualization::getFonts() {
    static const QStringList fonts{"System",
                                   "8514oem",
                                   "Fixedsys",
                                   "Terminal",
                                   "Modern",
                                   "Roman",
                                   "Script",
                                   "Courier",
                                   "MS Serif",
                                   "MS Sans Serif",
                                   "Small Fonts",
                                   "Arial",
                                   "Arabic Transparent",
                                   "Arial Baltic",
                                   "Arial CE",
                                   "Arial CYR",
                                   "Arial Greek",
                                   "Arial TUR",
                                   "Arial Black",
                                   "Bahnschrift Light",
                                   "Bahnschrift SemiLight",
                                   "Bahnschrift",
                                   "Bahnschrift SemiBold",
                                   "Calibri",
                                   "Calibri Light",
                                   "Cambria",
                                   "Candara",
                                   "Candara Light",
                                   "Comic Sans MS",
                                   "Consolas",
                                   "Constantia",
                                   "Corbel",
                                   "Corbel Light",
                                   "Courier New",
                                   "Courier New Baltic",
                                   "Courier New CE",
                                   "Courier New CYR",
                                   "Courier New Greek",
                                   "Courier New TUR",
                                   "Ebrima",
                                   "Gadugi",
                                   "Georgia",
                                   "Impact",
                                   "Ink Free",
                                   "Lucida Console",
                                   "Malgun Gothic",
                                   "Mongolian Baiti",
                                   "MS Gothic",
                                   "Segoe Fluent Icons",
                                   "Segoe MDL2 Assets",
                                   "SimSun",
                                   "NSimSun",
                                   "Tahoma",
                                   "Times New Roman",
                                   "Times New Roman Baltic",
                                   "Times New Roman CE",
                                   "Times New Roman CYR",
                                   "Times New Roman Greek",
                                   "Times New Roman TUR",
                                   "Trebuchet MS",
                                   "Verdana",
                                   "HoloLens MDL2 Assets",
                                   "Agency FB",
                                   "Algerian",
                                   "Book Antiqua",
                                   "Arial Narrow",
                                   "Arial Rounded MT Bold",
                                   "Baskerville Old Face",
                                   "Bauhaus 93",
                                   "Bell MT",
                                   "Bernard MT Condensed",
                                   "Bodoni MT",
                                   "Bodoni MT Black",
                                   "Bodoni MT Condensed",
                                   "Bookman Old Style",
                                   "Bradley Hand ITC",
                                   "Britannic Bold",
                                   "Berlin Sans FB",
                                   "Berlin Sans FB Demi",
                                   "Broadway",
                                   "Californian FB",
                                   "Calisto MT",
                                   "Castellar",
                                   "Century Schoolbook",
                                   "Centaur",
                                   "Century",
                                   "Chiller",
                                   "Colonna MT",
                                   "Cooper Black",
                                   "Copperplate Gothic Bold",
                                   "Copperplate Gothic Light",
                                   "Engravers MT",
                                   "Felix Titling",
                                   "Forte",
                                   "Franklin Gothic Book",
                                   "Franklin Gothic Demi",
                                   "Freestyle Script",
                                   "French Script MT",
                                   "Footlight MT Light",
                                   "Garamond"};
    return fonts;
}

// Changes one field of a slot and stores the table. The value arrives as text even for a size,
// which is why sizeOf has to parse text. An unknown slot changes no field, but the table is still
// written back.
void FrameVisualization::setSlotField(const QString& slot, std::size_t field,
                                      const QString& value) {
    // Comes before the loop because setRecordField already changes records there, ahead of the
    // final write.
    Database::requireLevel(levels::FRAME_COLORS);
    for (const Value& r : MATRIX) {
        List& f = r.list();
        // The length test guards the field about to be written. The loop goes on after a match, so
        // duplicate rows of a slot would all get the value.
        if (f.size() > field && f[1] == Value(slot))
            Database::setRecordField(r, field, value);
    }
    // Replaces the whole kind with MATRIX, not just the changed row, so MATRIX must hold the full
    // set of slots at this point.
    Database::replace_root_matrix({ID}, MATRIX);
}

// Returns the static state to how it was before the first UpdateConstants. That matters because
// UpdateConstants assigns only the slots it finds records for and would otherwise leave old values
// in the others. Until it runs again the fonts and colours are blank and setSlotField has no rows
// to work on.
void FrameVisualization::reset() {
    MATRIX.clear();
    // The chain assigns from right to left, so one default-made StyleFont ends up in all four
    // members.
    FontTypeA = FontTypeB = FontTypeC = FontTypeD = StyleFont{};
    FontTypeAA = FontTypeBB = FontTypeCC = FontTypeDD = StyleFont{};
    BgColorTypeA.clear();
    BgColorTypeB.clear();
    BgColorTypeC.clear();
    BgColorTypeD.clear();
}

}  // namespace core
