// The items of the sketch canvas: their looks, their labels, how they are
// drawn and stacked, and the actions of the right-click menu.
#include "gui/pages/model/sketch_items.h"

#include "gui/kit/fonts.h"

#include "core/model/attos.h"
#include "core/model/style_slots.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/style.h"
#include "gui/pages/model/sketch_canvas.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <array>
#include <optional>

namespace gui {

using core::Value;
using namespace core::records;

// Owns the items; raw Attos pointers elsewhere hold only until their item is erased. The order
// counts: within a layer, a later item is drawn above an earlier one.
std::vector<std::unique_ptr<Attos>> Attos::current_device_list;
// The last id given out. The constructor raises it first, so the first item after a clear gets 1.
int Attos::atto_id = 0;
QPointer<SketchCanvas> Attos::parent_frame;
// True while the arrow keys resize the selection, false while they move it. Space flips it, a left
// press on a label clears it and the release sets it again.
bool Attos::dimension_mode = true;
std::function<void()> Attos::onSync;

void Attos::reset() {
    ClearDeviceList();
    atto_id = 0;
    parent_frame = nullptr;
    dimension_mode = true;
    onSync = nullptr;
}

core::Dict Attos::defaultFeaturesDict() {
    return core::FrameAttos::defaultLook();
}

// The choices for each key, used by the canvas menus and the settings page. ALIGN, DISTRIBUTE and
// DELETE are actions, not features; RightClickMenuUpdate carries them out.
QList<std::pair<QString, QStringList>> Attos::getFeatureOptions() {
    auto range = [](int from, int to, int step) {
        QStringList out;
        for (int i = from; i <= to; i += step)
            out.push_back(QString::number(i));
        return out;
    };
    // Both ends are included: 0, 50 and so on up to 4950, which makes 100 positions.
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

// The label stays with its canvas, which takes off labels without items
// at its next drawing or goes with them.
Attos::~Attos() {
    // Without this the label would keep pointing at a destroyed item.
    if (label)
        label->forgetItem();
}

// Takes only keys the item already has, so unknown keys in d are dropped and the set of features
// does not grow.
void Attos::updateFeaturesDict(const core::Dict& d) {
    for (const auto& [key, value] : d) {
        if (features.contains(key))
            features.set(key, value);
    }
}

int Attos::intFeature(const QString& key) const {
    return intFeatureOf(features, key);
}

// Accepts numbers and text alike: 12 and "12" both give 12. A missing key or text that is no whole
// number gives 0, so callers that need at least 1 clamp the result themselves.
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

// ---- Labels

AttoLabel::AttoLabel(Attos* item, QWidget* canvas) : QLabel(canvas), item_(item) {
    setObjectName(item->tag_name);
    setAlignment(Qt::AlignCenter);
    setWordWrap(false);
}

// Called for every labelled item whenever the selection changes, so it repaints only on a
// difference. A name that yields no valid colour is looked up again on each call.
void AttoLabel::setColours(const QString& colourName, bool selected) {
    bool changed = selected != selected_;
    if (colourName != colourName_ || !background_.isValid()) {
        colourName_ = colourName;
        background_ = QColor(cssColour(colourName));
        changed = true;
    }
    selected_ = selected;
    if (changed)
        update();
}

// Cut from its item first, so the canvas's event filter ignores it from here on, and from its
// parent, so restack no longer finds it among the children. Deletion is deferred because the label
// may be the one whose event is being handled, as when DELETE is picked from its own menu.
void AttoLabel::retire() {
    forgetItem();
    setObjectName(QString());
    hide();
    setParent(nullptr);
    deleteLater();
}

// A selected label is white on black with a light edge, so that selected
// labels that touch still read as separate items; an unselected one is all
// its own colour, so its text keeps its place either way.
void AttoLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), selected_ ? QColor(Qt::black) : background_);
    if (selected_) {
        painter.setPen(QPen(Qt::white, 2));
        // A pen two pixels wide straddles its path, so the frame is pulled in by one to stay
        // whole: on a label 100 wide it runs from 1 to 99 and covers 0 to 2 and 98 to 100.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    painter.setPen(selected_ ? Qt::white : Qt::black);
    painter.setFont(font());
    painter.drawText(rect().adjusted(2, 2, -2, -2), static_cast<int>(alignment()), text());
}

// Items without a label are skipped; they get their colours when the canvas makes one.
void Attos::paintLabel(Attos& item) {
    if (item.label)
        item.label->setColours(core::plainText(item.features.at(FEATURE_COLOR)), item.inSelection);
}

void Attos::layoutLabel(Attos& item) {
    // Items may lie left of or above the canvas origin: the canvas reaches
    // out to them, and its top-left corner need not be (0, 0).
    if (item.label)
        layoutFeatureLabel(item.label, item.features,
                           parent_frame ? parent_frame->origin() : QPoint());
}

// ---- Looks

QString wrappedText(const QString& text, const QFont& font, int wrap) {
    // Zero or less turns wrapping off. Otherwise words join a line while it measures at most wrap
    // pixels, and line breaks in the text are kept. If five equally wide characters fit, "ab
    // cdefghij k" becomes "ab", "cdefg" and "hij k".
    if (wrap <= 0)
        return text;
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            // A doubled space yields an empty word, which puts the space back inside a line; at
            // the start of a line it adds nothing, so leading spaces are lost.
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
                // Starting at one makes each pass shorten the word, so the loop ends even when a
                // single character is wider than wrap.
                qsizetype fits = 1;
                while (fits < word.size() && metrics.horizontalAdvance(word.left(fits + 1)) <= wrap)
                    ++fits;
                lines.push_back(word.left(fits));
                word = word.mid(fits);
            }
            line = word;
        }
        // Pushed even when empty, so blank lines in the text survive.
        lines.push_back(line);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Every label of one size shares its font and its measures: thousands of
// labels use a handful of sizes.
struct SizedFont {
    QFont font;
    int zeroWidth = 0;
    int lineSpacing = 0;
};

// The reference points into the cache, and a call with a new size may move its entries: use it
// before asking for another size.
const SizedFont& featureFont(const core::Dict& features) {
    static QHash<int, SizedFont> fonts;
    const int points = std::max(1, intFeatureOf(features, FEATURE_FONT));
    auto it = fonts.find(points);
    if (it == fonts.end()) {
        SizedFont sized;
        sized.font = drawnFont(QStringLiteral("Arial"), points);
        const QFontMetrics metrics(sized.font);
        sized.zeroWidth = metrics.horizontalAdvance(QLatin1Char('0'));
        sized.lineSpacing = metrics.lineSpacing();
        it = fonts.insert(points, sized);
    }
    return *it;
}

}  // namespace

// A width counts characters as wide as the digit zero, a height lines of
// the look's font.
QSize featureLabelSize(const core::Dict& features) {
    const SizedFont& font = featureFont(features);
    const int width = std::max(1, intFeatureOf(features, FEATURE_WIDTH));
    const int height = std::max(1, intFeatureOf(features, FEATURE_HEIGHT));
    // The extra 4 pixels are the inset of 2 on each side that AttoLabel::paintEvent leaves around
    // the text. With a zero 8 pixels wide and lines of 15, width 10 and height 2 give 84 by 34.
    return {font.zeroWidth * width + 4, font.lineSpacing * height + 4};
}

// The text breaks into lines no wider than the wrap length, in pixels.
// What is already so is left alone: a label repaints on every setter.
void layoutFeatureLabel(QLabel* label, const core::Dict& features, QPoint origin) {
    // This reference stays good through the featureLabelSize call below, as the same features find
    // the same cached size.
    const QFont& font = featureFont(features).font;
    if (label->font() != font)
        label->setFont(font);
    const int wrap = std::max(0, intFeatureOf(features, FEATURE_WRAPLENGHT));
    // wrappedText has already broken the lines; the label must not break them a second time.
    if (label->wordWrap())
        label->setWordWrap(false);
    const Value* text = features.find(FEATURE_TEXT);
    label->setText(wrappedText(text ? core::plainText(*text) : QString(), font, wrap));
    if (label->alignment() != Qt::AlignCenter)
        label->setAlignment(Qt::AlignCenter);
    // From canvas points to widget points: with the origin at x -50, an item at x 100 sits at 150
    // in the widget.
    const QRect geometry(
        QPoint(intFeatureOf(features, FEATURE_X), intFeatureOf(features, FEATURE_Y)) - origin,
        featureLabelSize(features));
    if (label->geometry() != geometry)
        label->setGeometry(geometry);
}

// ---- Drawing

namespace {

// From the bottom layer to the top one. The canvas sorts items into arrays of six by this index,
// so the sizes must agree.
const std::array<QString, 6> kLayers{"0", "1", "2", "3", "4", "5"};

}  // namespace

// The layer's text must match exactly; a missing or other value gives -1. Such an item gets no
// label, and callers must test for it before using the index on an array.
int Attos::layerIndex() const {
    const Value* layer = features.find(FEATURE_LAYER);
    if (!layer)
        return -1;
    const auto at = std::find(kLayers.begin(), kLayers.end(), core::plainText(*layer));
    return at == kLayers.end() ? -1 : static_cast<int>(at - kLayers.begin());
}

// In canvas points and worked out from the features alone, so it also serves items that have no
// label.
QRect Attos::placedRect() const {
    return {QPoint(intFeature(FEATURE_X), intFeature(FEATURE_Y)), featureLabelSize(features)};
}

QWidget* Attos::getSketchFrame(QWidget* parent) {
    // Labels of an earlier canvas go with that canvas.
    for (auto& item : current_device_list) {
        if (item->label)
            item->label->forgetItem();
        item->label = nullptr;
    }
    auto* canvas = new SketchCanvas(parent);
    // In its place before it holds labels: moving a widget later restyles
    // everything on it.
    if (auto* scroll = qobject_cast<QScrollArea*>(parent))
        scroll->setWidget(canvas);
    // Set only now: placeLabels does nothing for a canvas that is not parent_frame, so events
    // during setWidget make no labels. UpdateSKetchFrame below needs it set.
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
    // The fit comes first because it settles the origin, from which placeLabels works out the view
    // and each label's position.
    parent_frame->fitToItems();
    parent_frame->placeLabels();
}

// Changing inSelection repaints nothing by itself, so this has to follow each change to the
// selection.
void Attos::UpdateColorSelectionList() {
    for (auto& item : current_device_list)
        paintLabel(*item);
}

void Attos::showNewest(Attos* item) {
    if (!item || !parent_frame)
        return;
    // Makes a label even if the item is out of view or covered; none comes back for an item on no
    // layer.
    AttoLabel* label = parent_frame->ensureLabel(item);
    if (!label)
        return;
    // This may lift the label above higher layers, until the next restack puts it back in order.
    label->raise();
    parent_frame->raiseBand();
    parent_frame->reveal(label);
}

// Moves the item only if its place overlaps another's and there is a previous item to start from.
// It then goes to the right of previous, at the same top, and on to the right until nothing is in
// the way. Only the features change; a label follows at its next layout.
void Attos::placeBesideIfCovered(Attos* item, const Attos* previous) {
    if (!item)
        return;
    constexpr int kGap = 10;
    // The right edge of the labels that the place would cover, or none.
    auto coveredUpTo = [item](const QRect& place) -> std::optional<int> {
        std::optional<int> right;
        for (const auto& other : current_device_list) {
            if (other.get() == item)
                continue;
            const QRect r = other->placedRect();
            if (r.intersects(place))
                right = std::max(right.value_or(r.right()), r.right());
        }
        return right;
    };
    QRect place = item->placedRect();
    if (!coveredUpTo(place) || !previous)
        return;
    const QRect last = previous->placedRect();
    // QRect::right is the last pixel inside, hence the 1: if previous covers x 0 to 99, the place
    // starts at 110.
    place.moveTopLeft(QPoint(last.right() + 1 + kGap, last.top()));
    for (int guard = 0; guard < 10000; ++guard) {
        const std::optional<int> right = coveredUpTo(place);
        if (!right)
            break;
        // Jumps past the rightmost label hit, so every round moves on: a label over 110 to 209
        // sends the place to 220.
        place.moveLeft(*right + 1 + kGap);
    }
    item->features.set(FEATURE_X, place.x());
    item->features.set(FEATURE_Y, place.y());
}

void Attos::removeItems(const std::function<bool(const Attos&)>& drop) {
    std::erase_if(current_device_list, [&drop](const std::unique_ptr<Attos>& item) {
        if (!drop(*item))
            return false;
        // Before the item goes, as erasing it from the list destroys it. The items left keep their
        // order and so their stacking.
        if (item->label)
            item->label->retire();
        return true;
    });
}

// Does not call sync; the key handler of the canvas does so after this returns.
void Attos::DeleteSelectedLabels() {
    removeItems([](const Attos& item) { return item.inSelection; });
    UpdateSKetchFrame();
}

void Attos::RightClickMenuUpdate(Attos* clicked, const QString& key, const QString& value) {
    nameCommand(key == QLatin1String("DELETE") ? QStringLiteral("DELETE ATTOS")
                                               : key + u' ' + value);
    // Taken before anything is removed; after the DELETE branch these pointers may dangle, so they
    // must not be used past it.
    std::vector<Attos*> selected;
    for (auto& item : current_device_list) {
        if (item->inSelection)
            selected.push_back(item.get());
    }
    if (key == QLatin1String("DELETE")) {
        // SELECTED narrows the selection to the clicked item, while ALL SELECTED leaves it as it
        // is; the removal below then serves both.
        if (value == QLatin1String("SELECTED")) {
            deselectAll();
            clicked->inSelection = true;
        }
        removeItems([](const Attos& item) { return item.inSelection; });
    } else if (key == FEATURE_WRAPLENGHT || key == FEATURE_WIDTH || key == FEATURE_HEIGHT) {
        for (Attos* item : selected) {
            const int v = core::parseWholeNumber(value).value_or(0);
            // Text that is no number counts as 0, which means no wrapping for the wrap length and
            // becomes 1 for a width or height.
            item->features.set(key, key == FEATURE_WRAPLENGHT ? std::max(0, v) : std::max(1, v));
        }
    } else if (key == QLatin1String("ALIGN") && !selected.empty()) {
        // Aligning horizontally makes a row, so the items come to share one Y; the other choice
        // shares X.
        const QString axis = value == QLatin1String("HORIZONTAL") ? FEATURE_Y : FEATURE_X;
        long long sum = 0;
        for (Attos* item : selected)
            sum += item->intFeature(axis);
        // Whole division drops the fraction: Y values 10, 20 and 35 all become 21.
        const long long mean = sum / static_cast<long long>(selected.size());
        for (Attos* item : selected)
            item->features.set(axis, mean);
    } else if (key == QLatin1String("DISTRIBUTE") && !selected.empty()) {
        // The opposite axis to ALIGN: spreading horizontally changes X.
        const QString axis = value == QLatin1String("HORIZONTAL") ? FEATURE_X : FEATURE_Y;
        int low = 5000, high = 0;
        for (Attos* item : selected) {
            low = std::min(low, item->intFeature(axis));
            high = std::max(high, item->intFeature(axis));
        }
        // A single item counts as two, which keeps the divisor below from being zero.
        const int n = selected.size() < 2 ? 2 : static_cast<int>(selected.size());
        // Rounded down to whole pixels, so the last item may end short of high: 0, 10, 50 and 100
        // give a step of 33 and become 0, 33, 66 and 99.
        const int step = (high - low) / (n - 1);
        std::stable_sort(selected.begin(), selected.end(), [&axis](Attos* a, Attos* b) {
            const int ca = a->intFeature(axis), cb = b->intFeature(axis);
            // Items at the same coordinate are ordered by id, so a pile spreads out in the order
            // its items were made.
            return ca != cb ? ca < cb : a->id < b->id;
        });
        for (std::size_t k = 0; k < selected.size(); ++k)
            selected[k]->features.set(axis, low + static_cast<int>(k) * step);
    }
    sync();
    // The branches above change only features and the list; this brings the labels into line with
    // them.
    UpdateSKetchFrame();
}

}  // namespace gui
