/*
 * Turns the colour names and fonts of the style slots into Qt fonts and style sheets, and drops a
 * container's layout so that it can be laid out again.
 */
#include "pages/framework/widgets/style.h"

#include "pages/framework/widgets/x11_colours.h"

#include <QLayout>

namespace gui {

void clearChildren(QWidget* w) {
    if (!w)
        return;
    for (QObject* child : w->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    // A widget keeps its first layout and refuses a second, so the old one must go before a caller
    // builds a new one here.
    delete w->layout();
}

QString cssColour(const QString& name) {
    const QColor c = x11Colour(name);
    return c.isValid() ? c.name() : QStringLiteral("#000000");
}

QFont slotFont(const core::StyleFont& font) {
    QFont f(font.family);
    // Qt rejects a point size of zero or less, so such a slot keeps the default size.
    if (font.size > 0)
        f.setPointSizeF(font.size);
    f.setBold(font.bold);
    return f;
}

void applyBackground(QWidget* widget, const QString& background) {
    widget->setAutoFillBackground(true);
    // A sheet without a selector reaches child widgets too, so a child that needs another colour
    // must set its own.
    widget->setStyleSheet(QStringLiteral("background-color: %1;").arg(cssColour(background)));
}

void applyStyle(QWidget* widget, const QString& background, const QString& text,
                const core::StyleFont& font) {
    widget->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                              .arg(cssColour(background), cssColour(text)));
    widget->setFont(slotFont(font));
}

}  // namespace gui
