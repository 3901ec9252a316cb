#pragma once

#include "gui/pages/model/sketch_items.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <unordered_set>

namespace gui {

// The drawing area: the item labels, the selection rectangle, the mouse and
// the keys. The items themselves and their labels: sketch_items.h.
class SketchCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit SketchCanvas(QWidget* parent);
    // The mouse on the labels; each event the canvas acts on runs under the
    // command guard.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The canvas point at the widget's top-left corner: (0, 0), or left of
    // and above it when items lie there.
    QPoint origin() const { return origin_; }
    QPoint toCanvas(const QPoint& widgetPos) const;
    // Sizes the canvas to every item and the usual 0 to 5000 range, so the
    // scroll area reaches every item, however far left or up it was moved.
    void fitToItems();
    // Keeps the selection rectangle above the labels.
    void raiseBand();
    // The canvas holds labels only where the user can see them, so that a
    // machine of any size draws as fast as one view of it: makes the labels
    // of the items in view (and a margin around it), takes off those of
    // items out of it, lays out and paints every label and stacks them
    // layer by layer.
    void placeLabels();
    // A label for the item wherever it lies; none for an item on no layer.
    AttoLabel* ensureLabel(Attos* item);
    // Scrolls the view to a label.
    void reveal(QWidget* label);

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The part of the canvas in view with a margin, in canvas points.
    QRect viewRect() const;
    // Finds the items whose label would be hidden whole under another's:
    // one drawn above it from the same top-left corner and at least as wide
    // and as high (labels are opaque). Attos added to a machine all start on
    // the component's default place, so thousands may lie on one spot; only
    // the top one of such a pile needs a label.
    void findCovered();
    // Labels for those of the items that came into view (during a drag).
    void labelItemsInView(const std::vector<Attos*>& items);
    // Labels in drawing order: layer by layer, list order within a layer,
    // the selection rectangle above them.
    void restack();
    bool filterLabelEvent(Attos* item, QEvent* event);
    void showMenus(Attos* item, const QPoint& globalPos);

    QPoint origin_;
    QPointer<QWidget> band_;
    bool selecting_ = false;
    QPoint start_;
    QPoint end_;
    QPoint grab_;
    // While a label is dragged, the selected items keep their labels.
    bool dragging_ = false;
    // Whether the drag has moved the selection yet: the first move uncovers
    // what lay under it.
    bool movedInDrag_ = false;
    std::unordered_set<const Attos*> covered_;
};

}  // namespace gui
