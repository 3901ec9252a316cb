#pragma once

#include <QHBoxLayout>
#include <QList>

namespace gui {

// What one panel of a page's body row asks for, in pixels: it never gets
// less than `least`; `whole` shows every caption on it unshortened;
// `natural` is the width it asks for. A panel that `growsFirst` (a table)
// gets its natural width before any other panel grows past its least.
struct RowWidths {
    int least = 0;
    int whole = 0;
    int natural = 0;
    bool growsFirst = false;
};

// Shares `room` among the panels of a row too narrow for every natural
// width: each panel starts at its least; the spare goes to the panels that
// grow first up to their natural widths (when it suffices for all of
// them), then to every panel up to its whole width, then to the panels
// that grow first, then to every panel up to its natural width. Within
// each round the spare is shared evenly.
QList<int> shareRowWidth(const QList<RowWidths>& panels, int room);

// The row of panels of a page's body, left to right. Where the row has the
// room for every panel's natural width it lays them out as a box layout
// does (the panels that stretch take the rest); where it is too narrow,
// the widths come from shareRowWidth, so a table keeps its columns in sight
// while the button lists beside it give up width.
class BodyRowLayout : public QHBoxLayout {
  public:
    using QHBoxLayout::QHBoxLayout;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override { return false; }
};

// The width at which every caption of a panel shows unshortened, for a
// panel whose least width shortens them.
void setWholeWidth(QWidget* panel, int width);
// Marks a panel that gets its natural width before the others grow.
void setGrowsFirst(QWidget* panel);

}  // namespace gui
