#include "gui/kit/body_row.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {

constexpr const char* kWholeWidth = "wholeWidth";
constexpr const char* kGrowsFirst = "growsFirst";

// Raises the chosen widths toward their targets by evenly shared steps
// until the spare runs out; returns what is left of it.
int raiseToward(QList<int>& widths, const QList<int>& targets, const QList<bool>& chosen,
                int spare) {
    while (spare > 0) {
        QList<qsizetype> growing;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            if (chosen[i] && widths[i] < targets[i])
                growing.push_back(i);
        }
        if (growing.isEmpty())
            break;
        int step = spare / static_cast<int>(growing.size());
        for (qsizetype i : growing)
            step = std::min(step, targets[i] - widths[i]);
        if (step == 0) {
            // Less spare than panels: one pixel each, left to right.
            for (qsizetype i : growing) {
                if (spare == 0)
                    break;
                ++widths[i];
                --spare;
            }
            continue;
        }
        for (qsizetype i : growing)
            widths[i] += step;
        spare -= step * static_cast<int>(growing.size());
    }
    return spare;
}

}  // namespace

QList<int> shareRowWidth(const QList<RowWidths>& panels, int room) {
    QList<int> widths;
    QList<int> whole;
    QList<int> natural;
    QList<bool> first;
    QList<bool> every;
    int spare = room;
    for (const RowWidths& p : panels) {
        widths.push_back(p.least);
        natural.push_back(std::max(p.least, p.natural));
        whole.push_back(std::clamp(p.whole, p.least, natural.back()));
        first.push_back(p.growsFirst);
        every.push_back(true);
        spare -= p.least;
    }
    // A table that fits whole comes first; one that would scroll sideways
    // anyway does not take the lists' captions, only what they leave.
    int firstNeeds = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (first[i])
            firstNeeds += natural[i] - widths[i];
    }
    if (firstNeeds <= spare)
        spare = raiseToward(widths, natural, first, spare);
    spare = raiseToward(widths, whole, every, spare);
    spare = raiseToward(widths, natural, first, spare);
    raiseToward(widths, natural, every, spare);
    return widths;
}

void BodyRowLayout::setGeometry(const QRect& rect) {
    QList<QLayoutItem*> items;
    QList<RowWidths> panels;
    int naturals = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        if (item->isEmpty())
            continue;
        RowWidths p;
        p.least = item->minimumSize().width();
        p.natural = item->sizeHint().width();
        // A panel that does not shorten its captions shows them whole at
        // its least width.
        p.whole = p.least;
        if (QWidget* w = item->widget()) {
            if (w->property(kWholeWidth).isValid())
                p.whole = w->property(kWholeWidth).toInt();
            p.growsFirst = w->property(kGrowsFirst).toBool();
        }
        items.push_back(item);
        panels.push_back(p);
        naturals += p.natural;
    }
    const QMargins margins = contentsMargins();
    const QRect inner = rect.marginsRemoved(margins);
    const int between = std::max(spacing(), 0);
    const int gaps = items.isEmpty() ? 0 : between * static_cast<int>(items.size() - 1);
    if (naturals + gaps <= inner.width()) {
        QHBoxLayout::setGeometry(rect);
        return;
    }
    QLayout::setGeometry(rect);
    const QList<int> widths = shareRowWidth(panels, inner.width() - gaps);
    int x = inner.left();
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setGeometry(QRect(x, inner.top(), widths[i], inner.height()));
        x += widths[i] + between;
    }
}

void setWholeWidth(QWidget* panel, int width) {
    panel->setProperty(kWholeWidth, width);
}

void setGrowsFirst(QWidget* panel) {
    panel->setProperty(kGrowsFirst, true);
}

}  // namespace gui
