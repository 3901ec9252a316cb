#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QString>
#include <QStringList>

namespace core {

// A font of a style slot; the window turns it into a real font.
struct StyleFont {
    QString family;
    double size = 0;
    bool bold = false;
};

// The four style slots A to D every widget takes its fonts and colours
// from, kept per project as FRAME COLORS records. The colours page is the
// window half of this class.
class FrameVisualization {
  public:
    static inline const QString& ID = records::FRAME_COLORS;
    static inline const QString& CONFIG_A = records::CONFIG_A;
    static inline const QString& CONFIG_B = records::CONFIG_B;
    static inline const QString& CONFIG_C = records::CONFIG_C;
    static inline const QString& CONFIG_D = records::CONFIG_D;
    static inline const QStringList& CONFIG_LIST = records::STYLE_SLOTS;

    // The four records as last read.
    static List MATRIX;
    static StyleFont FontTypeA, FontTypeB, FontTypeC, FontTypeD;
    static StyleFont FontTypeAA, FontTypeBB, FontTypeCC, FontTypeDD;
    static QString BgColorTypeA, BgColorTypeB, BgColorTypeC, BgColorTypeD;
    static constexpr int SeparationTypeA = 7;
    static constexpr int SeparationTypeB = 7;
    static constexpr int SeparationTypeC = 7;
    static constexpr int SeparationTypeD = 7;

    // Merges the stored records into the defaults, stores exactly the four
    // slots A to D, and sets the style values from them.
    static void UpdateConstants();
    static List getDefaultMatrix();
    // The colour names offered for slots and sketch items.
    static const QStringList& getColors();
    // The font families offered for slots.
    static const QStringList& getFonts();

    // Sets one field (2 colour, 3 font, 4 size) of one slot and stores the
    // four records.
    static void setSlotField(const QString& slot, std::size_t field, const QString& value);

    static void reset();
};

}  // namespace core
