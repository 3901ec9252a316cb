#include "gui/pages/model/sketch_canvas.h"

#include "gui/kit/fonts.h"

#include "gui/kit/command_guard.h"

#include "core/model/style_slots.h"
#include "core/store/value_literal.h"
#include "gui/kit/style.h"
#include "gui/kit/x11_colours.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <optional>

#include <algorithm>

namespace gui {

using core::Value;
using namespace core::records;

std::vector<std::unique_ptr<Attos>> Attos::current_device_list;
int Attos::atto_id = 0;
QPointer<SketchCanvas> Attos::parent_frame;
bool Attos::dimension_mode = true;

void Attos::reset() {
    ClearDeviceList();
    atto_id = 0;
    parent_frame = nullptr;
    dimension_mode = true;
    onSync = nullptr;
}
std::function<void()> Attos::onSync;

core::Dict Attos::defaultFeaturesDict() {
    return core::Dict{{FEATURE_TEXT, "no text"},
                      {FEATURE_COLOR, "steelblue"},
                      {FEATURE_X, 5},
                      {FEATURE_Y, 5},
                      {FEATURE_WIDTH, "15"},
                      {FEATURE_HEIGHT, "3"},
                      {FEATURE_FONT, "13"},
                      {FEATURE_WRAPLENGHT, "0"},
                      {FEATURE_LAYER, "2"},
                      {FEATURE_NICKNAME, "NICK"}};
}

QList<std::pair<QString, QStringList>> Attos::getFeatureOptions() {
    auto range = [](int from, int to, int step) {
        QStringList out;
        for (int i = from; i <= to; i += step)
            out.push_back(QString::number(i));
        return out;
    };
    const QStringList positions = range(0, 4950, 50);
    return {
        {FEATURE_TEXT, {QStringLiteral("XXX-00 NICK-00")}},
        {FEATURE_X, positions},
        {FEATURE_Y, positions},
        {FEATURE_WIDTH, range(1, 20, 1) + QStringList{"25", "30", "40", "50", "60", "80", "100",
                                                      "120", "150", "200"}},
        {FEATURE_HEIGHT, range(1, 10, 1) + QStringList{"15", "20", "25", "30", "40", "50"}},
        {FEATURE_WRAPLENGHT,
         range(0, 110, 5) + QStringList{"120", "130", "140", "150", "170", "180"}},
        {FEATURE_FONT, QStringList{"6"} + range(8, 30, 1) +
                           QStringList{"35", "45", "60", "80", "100", "120", "140", "160", "170"}},
        {FEATURE_LAYER, range(0, 5, 1)},
        {FEATURE_COLOR, core::FrameVisualization::getColors()},
        {FEATURE_NICKNAME, {QStringLiteral("NICK")}},
        {QStringLiteral("ALIGN"), {QStringLiteral("HORIZONTAL"), QStringLiteral("VERTICAL")}},
        {QStringLiteral("DISTRIBUTE"), {QStringLiteral("HORIZONTAL"), QStringLiteral("VERTICAL")}},
        {QStringLiteral("DELETE"), {QStringLiteral("SELECTED"), QStringLiteral("ALL SELECTED")}},
    };
}

Attos::Attos(const QString& system_, const QString& subsystem_, const QString& tag)
    : id(++atto_id),
      system(system_),
      subsystem(subsystem_),
      tag_name(tag),
      features(defaultFeaturesDict()) {}

void Attos::updateFeaturesDict(const core::Dict& d) {
    for (const auto& [key, value] : d) {
        if (features.contains(key))
            features.set(key, value);
    }
}

int Attos::intFeature(const QString& key) const {
    return intFeatureOf(features, key);
}

int intFeatureOf(const core::Dict& features, const QString& key) {
    const Value* v = features.find(key);
    if (!v)
        return 0;
    if (v->isNumber())
        return static_cast<int>(v->toInt());
    return core::parseWholeNumber(core::plainText(*v)).value_or(0);
}

void Attos::ClearDeviceList() {
    current_device_list.clear();
    atto_id = 0;
}

void Attos::deselectAll() {
    for (auto& item : current_device_list)
        item->inSelection = false;
}

void Attos::sync() {
    if (onSync)
        onSync();
}

namespace {

// A selected label is white on black with a light edge, so that selected
// labels that touch still read as separate items; an unselected one has an
// edge of its own colour, so its text keeps its place either way.
void paintLabel(Attos& item) {
    if (!item.label)
        return;
    const QString own = cssColour(core::plainText(item.features.at(FEATURE_COLOR)));
    item.label->setStyleSheet(
        item.inSelection
            ? QStringLiteral("background-color: #000000; color: #ffffff;"
                             " border: 2px solid #ffffff;")
            : QStringLiteral("background-color: %1; color: #000000; border: 2px solid %1;")
                  .arg(own));
}

void layoutLabel(Attos& item) {
    if (!item.label)
        return;
    layoutFeatureLabel(item.label, item.features);
    // Items may lie left of or above the canvas origin: the canvas reaches
    // out to them, and its top-left corner need not be (0, 0).
    if (Attos::parent_frame)
        item.label->move(item.label->pos() - Attos::parent_frame->origin());
}

}  // namespace

QString wrappedText(const QString& text, const QFont& font, int wrap) {
    if (wrap <= 0)
        return text;
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(longer) <= wrap) {
                line = longer;
                continue;
            }
            if (!line.isEmpty())
                lines.push_back(line);
            // A word longer than the wrap length is broken where it must be;
            // every line keeps at least one character.
            while (word.size() > 1 && metrics.horizontalAdvance(word) > wrap) {
                qsizetype fits = 1;
                while (fits < word.size() && metrics.horizontalAdvance(word.left(fits + 1)) <= wrap)
                    ++fits;
                lines.push_back(word.left(fits));
                word = word.mid(fits);
            }
            line = word;
        }
        lines.push_back(line);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

QFont featureFont(const core::Dict& features) {
    return drawnFont(QStringLiteral("Arial"), std::max(1, intFeatureOf(features, FEATURE_FONT)));
}

}  // namespace

// A width counts characters as wide as the digit zero, a height lines of
// the look's font.
QSize featureLabelSize(const core::Dict& features) {
    const QFontMetrics metrics(featureFont(features));
    const int width = std::max(1, intFeatureOf(features, FEATURE_WIDTH));
    const int height = std::max(1, intFeatureOf(features, FEATURE_HEIGHT));
    return {metrics.horizontalAdvance(QLatin1Char('0')) * width + 4,
            metrics.lineSpacing() * height + 4};
}

// The text breaks into lines no wider than the wrap length, in pixels.
void layoutFeatureLabel(QLabel* label, const core::Dict& features) {
    const QFont font = featureFont(features);
    label->setFont(font);
    const int wrap = std::max(0, intFeatureOf(features, FEATURE_WRAPLENGHT));
    label->setWordWrap(false);
    const Value* text = features.find(FEATURE_TEXT);
    label->setText(wrappedText(text ? core::plainText(*text) : QString(), font, wrap));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(
        QRect(QPoint(intFeatureOf(features, FEATURE_X), intFeatureOf(features, FEATURE_Y)),
              featureLabelSize(features)));
}

QWidget* Attos::getSketchFrame(QWidget* parent) {
    auto* canvas = new SketchCanvas(parent);
    parent_frame = canvas;
    canvas->setFocus();
    deselectAll();
    UpdateSKetchFrame();
    return canvas;
}

void Attos::UpdateSKetchFrame() {
    dimension_mode = true;
    if (!parent_frame)
        return;
    for (QLabel* old : parent_frame->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    for (auto& item : current_device_list)
        item->label = nullptr;
    parent_frame->fitToItems();
    for (const char* layer : {"0", "1", "2", "3", "4", "5"}) {
        for (auto& item : current_device_list) {
            if (core::plainText(item->features.at(FEATURE_LAYER)) != layer)
                continue;
            auto* label = new QLabel(parent_frame);
            label->setObjectName(item->tag_name);
            label->installEventFilter(parent_frame);
            item->label = label;
            layoutLabel(*item);
            // A redraw keeps the selection in sight: what is drawn selected
            // is what the keys and the menu act on.
            paintLabel(*item);
            label->show();
            label->raise();
        }
    }
    parent_frame->raiseBand();
}

void Attos::UpdateColorSelectionList() {
    for (auto& item : current_device_list)
        paintLabel(*item);
}

void Attos::showNewest(Attos* item) {
    if (!item || !item->label || !parent_frame)
        return;
    item->label->raise();
    parent_frame->raiseBand();
    parent_frame->reveal(item->label);
}

void Attos::placeBesideIfCovered(Attos* item, const Attos* previous) {
    if (!item)
        return;
    constexpr int kGap = 10;
    auto rectOf = [](const Attos& a) {
        return QRect(QPoint(a.intFeature(FEATURE_X), a.intFeature(FEATURE_Y)),
                     featureLabelSize(a.features));
    };
    // The right edge of the labels that the place would cover, or none.
    auto coveredUpTo = [&](const QRect& place) -> std::optional<int> {
        std::optional<int> right;
        for (const auto& other : current_device_list) {
            if (other.get() == item)
                continue;
            const QRect r = rectOf(*other);
            if (r.intersects(place))
                right = std::max(right.value_or(r.right()), r.right());
        }
        return right;
    };
    QRect place = rectOf(*item);
    if (!coveredUpTo(place) || !previous)
        return;
    place.moveTopLeft(QPoint(rectOf(*previous).right() + 1 + kGap, rectOf(*previous).top()));
    for (int guard = 0; guard < 10000; ++guard) {
        const std::optional<int> right = coveredUpTo(place);
        if (!right)
            break;
        place.moveLeft(*right + 1 + kGap);
    }
    item->features.set(FEATURE_X, place.x());
    item->features.set(FEATURE_Y, place.y());
}

void Attos::DeleteSelectedLabels() {
    std::erase_if(current_device_list,
                  [](const std::unique_ptr<Attos>& item) { return item->inSelection; });
    UpdateSKetchFrame();
}

void Attos::RightClickMenuUpdate(Attos* clicked, const QString& key, const QString& value) {
    std::vector<Attos*> selected;
    for (auto& item : current_device_list) {
        if (item->inSelection)
            selected.push_back(item.get());
    }
    if (key == QLatin1String("DELETE")) {
        if (value == QLatin1String("SELECTED")) {
            deselectAll();
            clicked->inSelection = true;
        }
        std::erase_if(current_device_list,
                      [](const std::unique_ptr<Attos>& item) { return item->inSelection; });
    } else if (key == FEATURE_WRAPLENGHT || key == FEATURE_WIDTH || key == FEATURE_HEIGHT) {
        for (Attos* item : selected) {
            const int v = core::parseWholeNumber(value).value_or(0);
            item->features.set(key, key == FEATURE_WRAPLENGHT ? std::max(0, v) : std::max(1, v));
        }
    } else if (key == QLatin1String("ALIGN") && !selected.empty()) {
        const QString axis = value == QLatin1String("HORIZONTAL") ? FEATURE_Y : FEATURE_X;
        long long sum = 0;
        for (Attos* item : selected)
            sum += item->intFeature(axis);
        const long long mean = sum / static_cast<long long>(selected.size());
        for (Attos* item : selected)
            item->features.set(axis, mean);
    } else if (key == QLatin1String("DISTRIBUTE") && !selected.empty()) {
        const QString axis = value == QLatin1String("HORIZONTAL") ? FEATURE_X : FEATURE_Y;
        int low = 5000, high = 0;
        for (Attos* item : selected) {
            low = std::min(low, item->intFeature(axis));
            high = std::max(high, item->intFeature(axis));
        }
        const int n = selected.size() < 2 ? 2 : static_cast<int>(selected.size());
        const int step = (high - low) / (n - 1);
        std::stable_sort(selected.begin(), selected.end(), [&axis](Attos* a, Attos* b) {
            const int ca = a->intFeature(axis), cb = b->intFeature(axis);
            return ca != cb ? ca < cb : a->id < b->id;
        });
        for (std::size_t k = 0; k < selected.size(); ++k)
            selected[k]->features.set(axis, low + static_cast<int>(k) * step);
    }
    sync();
    UpdateSKetchFrame();
}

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
// The canvas reaches at least this far right and down, as the position
// options of the menus do.
constexpr int kCanvasExtent = 5000;

}  // namespace

SketchCanvas::SketchCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sketch_canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    applyBackground(this, core::FrameVisualization::BgColorTypeD);
    setMinimumSize(200, 200);
    band_ = new SelectionBand(this);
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

void SketchCanvas::reveal(QWidget* label) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(label, 50, 50);
            return;
        }
    }
}

Attos* SketchCanvas::itemOf(QObject* label) const {
    for (auto& item : Attos::current_device_list) {
        if (item->label == label)
            return item.get();
    }
    return nullptr;
}

bool SketchCanvas::event(QEvent* event) {
    bool handled = false;
    runForEvent(event, [&] { handled = QWidget::event(event); });
    return handled;
}

bool SketchCanvas::eventFilter(QObject* watched, QEvent* event) {
    bool handled = false;
    runForEvent(event, [&] { handled = filterLabelEvent(watched, event); });
    return handled;
}

bool SketchCanvas::filterLabelEvent(QObject* watched, QEvent* event) {
    Attos* item = itemOf(watched);
    if (!item)
        return QWidget::eventFilter(watched, event);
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
            for (auto& other : Attos::current_device_list) {
                if (!other->inSelection)
                    continue;
                other->features.set(FEATURE_X, other->intFeature(FEATURE_X) + delta.x());
                other->features.set(FEATURE_Y, other->intFeature(FEATURE_Y) + delta.y());
                if (other->label) {
                    other->label->move(
                        QPoint(other->intFeature(FEATURE_X), other->intFeature(FEATURE_Y)) -
                        origin_);
                }
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            Attos::dimension_mode = true;
            Attos::UpdateColorSelectionList();
            // An item dragged past an edge stays within reach.
            fitToItems();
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
                layoutLabel(*other);
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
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
    if (key == Qt::Key_Space) {
        Attos::dimension_mode = !Attos::dimension_mode;
    } else if (key == Qt::Key_Delete) {
        Attos::DeleteSelectedLabels();
    } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
               key == Qt::Key_Right) {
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
            layoutLabel(*item);
        }
        fitToItems();
    } else {
        QWidget::keyPressEvent(event);
    }
    Attos::sync();
}

}  // namespace gui
