// The sketch canvas widget: the rubber band, the mouse on the labels, the
// keys and the right-click menus.
#include "gui/pages/model/sketch_canvas.h"

#include "gui/kit/command_guard.h"

#include "core/model/style_slots.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"
#include "gui/kit/style.h"

#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace gui {

using namespace core::records;

// ---- The canvas

namespace {

// The selection rectangle, drawn above the labels; the mouse goes through it.
class SelectionBand : public QWidget {
  public:
    explicit SelectionBand(QWidget* canvas) : QWidget(canvas) {
        setObjectName(QStringLiteral("selection_band"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void setRect(const QRect& r) {
        rect_ = r;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(rect_);
    }

  private:
    QRect rect_;
};

// Room left beyond the outermost items.
constexpr int kCanvasMargin = 50;
// Labels are made this far beyond the view, so that a short scroll finds them.
constexpr int kViewMargin = 200;
// The canvas reaches at least this far right and down, as the position
// options of the menus do.
constexpr int kCanvasExtent = 5000;

}  // namespace

SketchCanvas::SketchCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sketch_canvas"));
    setFocusPolicy(Qt::StrongFocus);
    // The canvas paints its own background: a style sheet here would also
    // style every label on it.
    setMinimumSize(200, 200);
    band_ = new SelectionBand(this);
    if (parent)
        parent->installEventFilter(this);
}

QPoint SketchCanvas::toCanvas(const QPoint& widgetPos) const {
    return widgetPos + origin_;
}

void SketchCanvas::fitToItems() {
    int left = 0, top = 0, right = kCanvasExtent, bottom = kCanvasExtent;
    for (auto& item : Attos::current_device_list) {
        const int x = item->intFeature(FEATURE_X), y = item->intFeature(FEATURE_Y);
        const QSize size = featureLabelSize(item->features);
        left = std::min(left, x - kCanvasMargin);
        top = std::min(top, y - kCanvasMargin);
        right = std::max(right, x + size.width() + kCanvasMargin);
        bottom = std::max(bottom, y + size.height() + kCanvasMargin);
    }
    const QPoint origin(left, top);
    const QPoint shift = origin_ - origin;  // how far everything moves right and down
    origin_ = origin;
    resize(right - left, bottom - top);
    band_->setGeometry(rect());
    if (shift.isNull())
        return;
    for (auto& item : Attos::current_device_list) {
        if (item->label)
            item->label->move(item->label->pos() + shift);
    }
    // The view follows, so that nothing seems to jump.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->value() +
                                                    shift.x());
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + shift.y());
            break;
        }
    }
}

void SketchCanvas::raiseBand() {
    band_->setGeometry(rect());
    band_->raise();
}

QRect SketchCanvas::viewRect() const {
    QRect view = rect();
    if (const QWidget* parent = parentWidget())
        view = QRect(mapFromParent(QPoint(0, 0)), parent->size());
    return view.adjusted(-kViewMargin, -kViewMargin, kViewMargin, kViewMargin).translated(origin_);
}

namespace {

AttoLabel* newLabel(Attos* item, SketchCanvas* canvas) {
    auto* label = new AttoLabel(item, canvas);
    label->installEventFilter(canvas);
    item->label = label;
    Attos::layoutLabel(*item);
    Attos::paintLabel(*item);
    label->show();
    return label;
}

}  // namespace

void SketchCanvas::findCovered() {
    covered_.clear();
    // Walked from the top of the drawing down: layers from the highest,
    // within a layer from the last item. Per corner, the sizes of the
    // labels above that no other above it holds in.
    std::array<std::vector<Attos*>, 6> layers;
    for (auto& item : Attos::current_device_list) {
        const int layer = item->layerIndex();
        if (layer >= 0)
            layers[static_cast<std::size_t>(layer)].push_back(item.get());
    }
    QHash<QPoint, std::vector<QSize>> above;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        for (auto it = layer->rbegin(); it != layer->rend(); ++it) {
            const QRect r = (*it)->placedRect();
            std::vector<QSize>& sizes = above[r.topLeft()];
            const bool hidden = std::any_of(sizes.begin(), sizes.end(), [&r](const QSize& s) {
                return s.width() >= r.width() && s.height() >= r.height();
            });
            if (hidden)
                covered_.insert(*it);
            else
                sizes.push_back(r.size());
        }
    }
}

void SketchCanvas::placeLabels() {
    if (Attos::parent_frame != this)
        return;  // a canvas on its way out
    findCovered();
    const QRect view = viewRect();
    for (auto& item : Attos::current_device_list) {
        // A dragged label keeps its label, even when it is dropped under another.
        const bool covered = covered_.contains(item.get());
        const bool wanted = item->layerIndex() >= 0 &&
                            ((dragging_ && item->inSelection && (item->label || !covered)) ||
                             (!covered && view.intersects(item->placedRect())));
        if (!wanted) {
            if (item->label)
                item->label->retire();
            item->label = nullptr;
        } else if (!item->label) {
            newLabel(item.get(), this);
        } else {
            Attos::layoutLabel(*item);
            // A redraw keeps the selection in sight: what is drawn selected
            // is what the keys and the menu act on.
            Attos::paintLabel(*item);
        }
    }
    restack();
}

AttoLabel* SketchCanvas::ensureLabel(Attos* item) {
    if (item->label || item->layerIndex() < 0)
        return item->label;
    return newLabel(item, this);
}

void SketchCanvas::labelItemsInView(const std::vector<Attos*>& items) {
    const QRect view = viewRect();
    bool made = false;
    for (Attos* item : items) {
        if (!item->label && item->layerIndex() >= 0 && !covered_.contains(item) &&
            view.intersects(item->placedRect())) {
            newLabel(item, this);
            made = true;
        }
    }
    if (made)
        restack();
}

void SketchCanvas::restack() {
    std::array<std::vector<AttoLabel*>, 6> layers;
    for (auto& item : Attos::current_device_list) {
        if (item->label)
            layers[static_cast<std::size_t>(item->layerIndex())].push_back(item->label);
    }
    std::vector<AttoLabel*> stacked;
    std::vector<AttoLabel*> orphans;
    for (QObject* child : children()) {
        if (auto* label = dynamic_cast<AttoLabel*>(child))
            (label->item() ? stacked : orphans).push_back(label);
    }
    // Labels whose items are gone leave.
    for (AttoLabel* orphan : orphans)
        orphan->retire();
    // Raised in order from the first label out of place; new labels come
    // on top, which is their place only on the highest layer.
    std::size_t at = 0;
    bool inPlace = true;
    for (const auto& layer : layers) {
        for (AttoLabel* label : layer) {
            inPlace = inPlace && at < stacked.size() && stacked[at] == label;
            if (!inPlace)
                label->raise();
            ++at;
        }
    }
    raiseBand();
}

void SketchCanvas::reveal(QWidget* label) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(label, 50, 50);
            return;
        }
    }
}

namespace {

// The events of the canvas and of its labels that commands act on; the
// others (paints, moves, shows) pass without the guard.
bool isInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool SketchCanvas::event(QEvent* event) {
    if (!isInput(event)) {
        const bool handled = QWidget::event(event);
        switch (event->type()) {
            case QEvent::Move:  // scrolled
            case QEvent::Show:
                placeLabels();
                break;
            case QEvent::ParentChange:
                // The parent is the view: its size is what is seen.
                if (parentWidget())
                    parentWidget()->installEventFilter(this);
                break;
            default:
                break;
        }
        return handled;
    }
    bool handled = false;
    runForEvent(event, [&] { handled = QWidget::event(event); });
    return handled;
}

bool SketchCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            placeLabels();
        return false;
    }
    if (!isInput(event))
        return false;
    // Only labels are watched; a label whose item is gone waits to be deleted.
    auto* label = dynamic_cast<AttoLabel*>(watched);
    Attos* item = label ? label->item() : nullptr;
    if (!item)
        return false;
    bool handled = false;
    runForEvent(event, [&] { handled = filterLabelEvent(item, event); });
    return handled;
}

bool SketchCanvas::filterLabelEvent(Attos* item, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                Attos::dimension_mode = false;
                if (!item->inSelection) {
                    Attos::deselectAll();
                    item->inSelection = true;
                }
                Attos::UpdateColorSelectionList();
                grab_ = e->position().toPoint();
                dragging_ = true;
                movedInDrag_ = false;
                setFocus();
                return true;
            }
            if (e->button() == Qt::RightButton) {
                if (!item->inSelection) {
                    Attos::deselectAll();
                    item->inSelection = true;
                }
                Attos::UpdateColorSelectionList();
                showMenus(item, e->globalPosition().toPoint());
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            if (item->inSelection)
                item->inSelection = false;
            Attos::UpdateColorSelectionList();
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!(e->buttons() & Qt::LeftButton))
                return false;
            if (!item->inSelection) {
                Attos::deselectAll();
                Attos::UpdateColorSelectionList();
                item->inSelection = true;
                return true;
            }
            const QPoint delta = e->position().toPoint() - grab_;
            std::vector<Attos*> moved;
            for (auto& other : Attos::current_device_list) {
                if (!other->inSelection)
                    continue;
                other->features.set(FEATURE_X, other->intFeature(FEATURE_X) + delta.x());
                other->features.set(FEATURE_Y, other->intFeature(FEATURE_Y) + delta.y());
                if (other->label) {
                    other->label->move(
                        QPoint(other->intFeature(FEATURE_X), other->intFeature(FEATURE_Y)) -
                        origin_);
                } else {
                    moved.push_back(other.get());
                }
            }
            if (!movedInDrag_) {
                // What lay under the selection shows now.
                movedInDrag_ = true;
                placeLabels();
            } else {
                labelItemsInView(moved);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            Attos::dimension_mode = true;
            dragging_ = false;
            Attos::UpdateColorSelectionList();
            // An item dragged past an edge stays within reach.
            fitToItems();
            nameCommand(QStringLiteral("MOVE ATTOS"));
            placeLabels();
            Attos::sync();
            return true;
        }
        case QEvent::Wheel: {
            // The wheel scrolls the canvas, over a label as anywhere else;
            // with Ctrl it changes the selection's wrap length.
            if (!(static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier))
                return false;
            const int step = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? 3 : -3;
            const int wrap = std::max(0, item->intFeature(FEATURE_WRAPLENGHT) + step);
            for (auto& other : Attos::current_device_list) {
                if (!other->inSelection)
                    continue;
                other->features.set(FEATURE_WRAPLENGHT, wrap);
                Attos::layoutLabel(*other);
            }
            return true;
        }
        default:
            return false;
    }
}

void SketchCanvas::showMenus(Attos* item, const QPoint& globalPos) {
    QMenu keys;
    const auto options = Attos::getFeatureOptions();
    QString chosenKey;
    for (const QString& key :
         {FEATURE_WIDTH, FEATURE_HEIGHT, FEATURE_WRAPLENGHT, QStringLiteral("ALIGN"),
          QStringLiteral("DISTRIBUTE"), QStringLiteral("DELETE")}) {
        keys.addAction(key);
    }
    QAction* key = keys.exec(globalPos);
    if (!key)
        return;
    QMenu values;
    for (const auto& [name, list] : options) {
        if (name != key->text())
            continue;
        for (const QString& v : list)
            values.addAction(v);
    }
    QAction* value = values.exec(globalPos);
    if (value)
        Attos::RightClickMenuUpdate(item, key->text(), value->text());
}

void SketchCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    Attos::deselectAll();
    Attos::UpdateColorSelectionList();
    selecting_ = false;
    dragging_ = false;
    band_->hide();
}

void SketchCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The first drag event starts the rectangle.
    if (!selecting_) {
        selecting_ = true;
        start_ = event->position().toPoint();
    }
    end_ = event->position().toPoint();
    raiseBand();
    static_cast<SelectionBand*>(band_.data())->setRect(QRect(start_, end_).normalized());
    band_->show();
}

void SketchCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_)
        return;
    selecting_ = false;
    const QPoint start = toCanvas(start_), end = toCanvas(end_);
    const int left = std::min(start.x(), end.x()), right = std::max(start.x(), end.x());
    const int top = std::min(start.y(), end.y()), bottom = std::max(start.y(), end.y());
    for (auto& item : Attos::current_device_list) {
        const int x = item->intFeature(FEATURE_X), y = item->intFeature(FEATURE_Y);
        item->features.set(FEATURE_X, x);
        item->features.set(FEATURE_Y, y);
        // Strictly inside: a corner on the rectangle's edge is not taken.
        if (x > left && x < right && y > top && y < bottom)
            item->inSelection = true;
    }
    Attos::UpdateColorSelectionList();
    band_->hide();
}

void SketchCanvas::paintEvent(QPaintEvent*) {
    // A plain widget does not paint the background its style sheet names.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(cssColour(core::FrameVisualization::BgColorTypeD)));
}

void SketchCanvas::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Any key stores what the wheel changed since the last store.
    nameCommand(QStringLiteral("WRAP ATTOS"));
    if (key == Qt::Key_Space) {
        Attos::dimension_mode = !Attos::dimension_mode;
    } else if (key == Qt::Key_Delete) {
        nameCommand(QStringLiteral("DELETE ATTOS"));
        Attos::DeleteSelectedLabels();
    } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
               key == Qt::Key_Right) {
        nameCommand(Attos::dimension_mode ? QStringLiteral("RESIZE ATTOS")
                                          : QStringLiteral("MOVE ATTOS"));
        for (auto& item : Attos::current_device_list) {
            if (!item->inSelection)
                continue;
            if (Attos::dimension_mode) {
                const QString field =
                    (key == Qt::Key_Up || key == Qt::Key_Down) ? FEATURE_HEIGHT : FEATURE_WIDTH;
                const int change = (key == Qt::Key_Down || key == Qt::Key_Right) ? 1 : -1;
                item->features.set(field, std::max(1, item->intFeature(field) + change));
            } else {
                const QString field =
                    (key == Qt::Key_Up || key == Qt::Key_Down) ? FEATURE_Y : FEATURE_X;
                const int change = (key == Qt::Key_Down || key == Qt::Key_Right) ? 1 : -1;
                item->features.set(field, item->intFeature(field) + change);
            }
            Attos::layoutLabel(*item);
        }
        fitToItems();
        placeLabels();
    } else {
        QWidget::keyPressEvent(event);
    }
    Attos::sync();
}

}  // namespace gui
