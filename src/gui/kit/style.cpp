#include "gui/kit/style.h"

#include "gui/kit/fonts.h"
#include "gui/kit/x11_colours.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace gui {

void clearChildren(QWidget* w) {
    if (!w)
        return;
    // A copy: taking a child out changes the list being walked.
    const QObjectList children = w->children();
    for (QObject* child : children) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    delete w->layout();
}

QString cssColour(const QString& name) {
    const QColor c = x11Colour(name);
    return c.isValid() ? c.name() : QStringLiteral("#000000");
}

QFont slotFont(const core::StyleFont& font) {
    return drawnFont(font.family, font.size, font.bold);
}

namespace {

using V = core::FrameVisualization;

QColor namedColour(const QString& name) {
    return QColor(cssColour(name));
}

// The scroll bars and tooltips of every sheet the window sets. A tooltip
// takes the style sheets of the widget that shows it and of that widget's
// parents, and a parent's rule for every widget (a background colour)
// would win over any rule of the application's; so each sheet carries its
// own rules: the tooltip in slot D's colour with the text that reads best
// on it, edged in slot B's; every scroll bar flat in slot B's colour with
// a handle that stands out from it, the same in every panel.
QString withCommonRules(const QString& sheet) {
    const QColor trough = namedColour(V::BgColorTypeB);
    QColor handle = namedColour(V::BgColorTypeD);
    if (contrastRatio(handle, trough) < 3)
        handle = namedColour(readableTextOn(V::BgColorTypeB));
    const QString edge = trough.darker(160).name();
    return sheet +
           QStringLiteral(
               " QToolTip { background-color: %1; color: %2;"
               " border: 1px solid %3; padding: 2px; }"
               " QScrollBar:vertical { background: %3; width: 14px; margin: 0; border: none; }"
               " QScrollBar:horizontal { background: %3; height: 14px; margin: 0;"
               " border: none; }"
               " QScrollBar::handle { background: %4; border: 1px solid %5;"
               " border-radius: 3px; margin: 2px; }"
               " QScrollBar::handle:vertical { min-height: 28px; }"
               " QScrollBar::handle:horizontal { min-width: 28px; }"
               " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0;"
               " border: none; background: none; }"
               " QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               " QAbstractScrollArea::corner { background: %3; border: none; }")
               .arg(cssColour(V::BgColorTypeD), cssColour(readableTextOn(V::BgColorTypeD)),
                    trough.name(), handle.name(), edge);
}

// Fields that take the keyboard show the focus ring around their edge; the
// edge is there, in the field's own colour, while they do not have it, so
// nothing moves when the focus comes and goes.
QString fieldFocusRules(const QString& background) {
    return QStringLiteral(
               " QLineEdit, QAbstractScrollArea { border: 2px solid %1; }"
               " QLineEdit:focus, QAbstractScrollArea:focus { border: 2px solid %2; }")
        .arg(cssColour(background), cssColour(focusRingOn(background)));
}

}  // namespace

QString commonStyleRules() {
    return withCommonRules(QString());
}

QString focusRingOn(const QString& fill) {
    // Black or white, whichever stands out more from the fill and from the
    // panels a control stands in (slot C's gaps and strips, slot D's lists).
    const QColor inside = namedColour(fill);
    auto worst = [&](const QColor& ring) {
        return std::min({contrastRatio(ring, inside),
                         contrastRatio(ring, namedColour(V::BgColorTypeC)),
                         contrastRatio(ring, namedColour(V::BgColorTypeD))});
    };
    return worst(Qt::black) >= worst(Qt::white) ? QStringLiteral("black") : QStringLiteral("white");
}

QColor standsOutFrom(const QColor& colour) {
    return contrastRatio(Qt::black, colour) >= contrastRatio(Qt::white, colour) ? QColor(Qt::black)
                                                                                : QColor(Qt::white);
}

void applyBackground(QWidget* widget, const QString& background) {
    widget->setProperty(kDrawnBackground, namedColour(background));
    widget->setAutoFillBackground(true);
    widget->setStyleSheet(
        withCommonRules(QStringLiteral("* { background-color: %1; }").arg(cssColour(background))));
}

namespace {

// Buttons are painted flat in exactly their colour (the platform's shading
// would change the contrast the text colour was chosen for), with an edge,
// and a shade darker while pressed. The ring of the keyboard's button is
// painted over the edge (keyboard.h), from the fill kept here.
QString buttonSheet(QWidget* button, const QString& background, const QString& text) {
    const QColor fill(cssColour(background));
    button->setProperty(kDrawnFill, fill);
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2;"
               " border: 1px solid %3; padding: 1px 2px; }"
               " QPushButton:pressed { background-color: %4; }")
        .arg(fill.name(), cssColour(text), fill.darker(160).name(), fill.darker(120).name());
}

}  // namespace

void applyListButtonStyle(QAbstractButton* button, const QString& background,
                          const core::StyleFont& font) {
    button->setStyleSheet(buttonSheet(button, background, readableTextOn(background)));
    button->setFont(slotFont(font));
}

void applyStyle(QWidget* widget, const QString& background, const QString& text,
                const core::StyleFont& font) {
    if (qobject_cast<QAbstractButton*>(widget)) {
        widget->setStyleSheet(withCommonRules(buttonSheet(widget, background, text)));
    } else {
        widget->setProperty(kDrawnBackground, namedColour(background));
        widget->setStyleSheet(
            withCommonRules(QStringLiteral("* { background-color: %1; color: %2; }")
                                .arg(cssColour(background), cssColour(text)) +
                            fieldFocusRules(background)));
    }
    widget->setFont(slotFont(font));
}

void applyReadableStyle(QWidget* widget, const QString& background, const core::StyleFont& font) {
    applyStyle(widget, background, readableTextOn(background), font);
}

void styleTableView(QTreeView* view) {
    using V = core::FrameVisualization;
    const QString background = cssColour(V::BgColorTypeD);
    const QString text = cssColour(readableTextOn(V::BgColorTypeD));
    const QFont heading = slotFont(V::FontTypeCC);
    // The heading font goes into the sheet: a sheet on the view would
    // otherwise hand the view's own font down to its heading.
    view->setStyleSheet(withCommonRules(
        QStringLiteral("QTreeView { background-color: %1; color: %2; border: 2px solid %1; }"
                       " QTreeView:focus { border: 2px solid %7; }"
                       " QHeaderView::section { background-color: %1; color: %2;"
                       " border: 1px solid %3; padding: 2px 6px;"
                       " font-family: \"%4\"; font-size: %5pt; font-weight: %6; }")
            .arg(background, text, cssColour(V::BgColorTypeB), heading.family())
            .arg(heading.pointSizeF())
            .arg(heading.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(cssColour(focusRingOn(V::BgColorTypeD)))));
    view->setFont(slotFont(V::FontTypeD));
    view->header()->setFont(heading);
}

double relativeLuminance(const QColor& colour) {
    auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString readableTextOn(const QString& background) {
    const QColor bg = QColor(cssColour(background));
    return contrastRatio(bg, Qt::black) >= contrastRatio(bg, Qt::white) ? QStringLiteral("black")
                                                                        : QStringLiteral("white");
}

int zeroWidths(const QFont& font, int chars) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * chars;
}

int charsWide(QWidget* widget, int chars) {
    // The style sheet decides the padding and the frame: measure after it.
    widget->ensurePolished();
    const QFontMetrics metrics(widget->font());
    // Some room on either side of the text, as buttons and labels leave it.
    const int padding = 2 * metrics.horizontalAdvance(QLatin1Char('0'));
    int content = zeroWidths(widget->font(), chars);
    int least = 0;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        content = std::max(content, metrics.horizontalAdvance(button->text()));
        least = button->sizeHint().width();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        content = std::max(content, metrics.boundingRect(QRect(), 0, label->text()).width());
        least = label->sizeHint().width();
    }
    return std::max(content + padding, least);
}

}  // namespace gui
