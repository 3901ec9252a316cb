#include "gui/shell/status_line.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

constexpr int kIndent = 8;
// Above and below the text.
constexpr int kPadding = 3;

// Lays `text` out in lines no wider than `width`; the lines' total height.
qreal layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StatusLine::layoutHeight(int width) const {
    int height = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font());
        height += static_cast<int>(std::ceil(layOut(layout, width - 2 * kIndent)));
    }
    // An empty line keeps the height of one line of text.
    return std::max(height, fontMetrics().height());
}

int StatusLine::heightForWidth(int width) const {
    return layoutHeight(width) + 2 * kPadding;
}

QSize StatusLine::sizeHint() const {
    return {QLabel::sizeHint().width(), heightForWidth(width() > 0 ? width() : 800)};
}

QSize StatusLine::minimumSizeHint() const {
    return {kIndent * 4, fontMetrics().height() + 2 * kPadding};
}

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const int width = this->width() - 2 * kIndent;
    // The lines stand together in the middle of the line's height.
    const int total = layoutHeight(this->width());
    qreal y = std::max(0, (height() - total) / 2);
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font());
        const qreal used = layOut(layout, width);
        layout.draw(&painter, QPointF(kIndent, y));
        y += used;
    }
}

}  // namespace gui
