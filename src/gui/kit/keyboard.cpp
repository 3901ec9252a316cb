/*
 * Gives buttons desktop keyboard handling and puts a window's tab chain into layout order. One
 * event filter on the application handles Enter, Ctrl+Tab and the focus ring, so single widgets
 * need no subclass for them. Separately, walk and walkLayout call each other down the widget tree
 * to collect what Tab can reach, readingOrder then applies the tabAfter marks, and
 * orderTabsByReading links the result. That order is a snapshot: controls added or enabled later
 * join it only through another call.
 */
#include "gui/kit/keyboard.h"

#include "gui/kit/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QTextEdit>

#include <algorithm>

namespace gui {

namespace {

// A proxied widget is left out because its focus would land on the proxy, which is judged on its
// own.
bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy();
}

// Hidden by the program, as opposed to not shown yet: a widget just added
// to a shown panel is shown a moment later.
bool explicitlyHidden(const QWidget* w) {
    // isHidden() alone is also true for a child never shown yet; the attribute tells the two
    // apart.
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// The next (or previous) control of the window that Tab would reach.
void moveFocus(QWidget* from, bool forward) {
    QWidget* w = from;
    // The chain is a ring, so meeting the start again ends the search; the cap ends it if the
    // start never comes round.
    for (int guard = 0; guard < 100000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        // Real visibility is required here, unlike in walk, because focus moves at once.
        if (w->window() == from->window() && w->isVisible() && takesTab(w)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// The colour the window paints behind a widget: the nearest sheet's
// background among its parents, else the palette's.
QColor surroundingsOf(const QWidget* w) {
    // Starts at the parent, since the ring's outer band borders on what lies outside the button.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QVariant kept = p->property(kDrawnBackground);
        if (kept.isValid())
            return kept.value<QColor>();
    }
    return w->palette().color(QPalette::Window);
}

// The ring of the button that has the keyboard, over its edge: two pixels
// that stand out from what surrounds the button, then one that stands out
// from its fill, so that it shows on any fill in any panel.
void paintFocusRing(QAbstractButton* button) {
    const QVariant kept = button->property(kDrawnFill);
    const QColor fill =
        kept.isValid() ? kept.value<QColor>() : button->palette().color(QPalette::Button);
    QPainter painter(button);
    const QRect r = button->rect();
    painter.setPen(Qt::NoPen);
    auto band = [&painter](const QRect& outer, int width, const QColor& colour) {
        // Clipping to the frame keeps fillRect off the caption. The bands take 2 + 1 pixels from
        // each side.
        const QRegion ring =
            QRegion(outer).subtracted(QRegion(outer.adjusted(width, width, -width, -width)));
        painter.setClipRegion(ring);
        painter.fillRect(outer, colour);
    };
    band(r, 2, standsOutFrom(surroundingsOf(button)));
    band(r.adjusted(2, 2, -2, -2), 1, standsOutFrom(fill));
}

class DesktopKeys : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* button = qobject_cast<QAbstractButton*>(watched);
            // The ring uses 6 pixels of each dimension, so a button of 8 keeps just 2 in the
            // middle; smaller ones paint without it.
            if (!button || !button->hasFocus() || button->width() < 8 || button->height() < 8)
                return false;
            // The button paints itself first; the ring goes on top.
            static_cast<QObject*>(button)->event(event);
            // Calling event() directly bypasses the event filters, so the paint does not come back
            // here. Returning true stops Qt from delivering it again over the ring.
            paintFocusRing(button);
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter also sees the key on the window object and on parents of a widget that
        // ignored it; only the focus widget counts, so one press acts once.
        if (!widget || widget != QApplication::focusWidget())
            return false;
        // Enter on the number pad carries this modifier and must still count as plain.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                // A disabled button still consumes Enter, so the key does not travel on to its
                // parents.
                if (button->isEnabled())
                    button->click();
                return true;
            }
            return false;
        }
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (mods & Qt::ControlModifier)) {
            // Shift+Tab usually arrives as Key_Backtab, but Key_Tab with Shift is accepted too.
            const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
            moveFocus(widget, !back);
            return true;
        }
        return false;
    }
};

void walk(QWidget* w, QWidget* root, QList<QWidget*>& out);

// Fills seen with the widgets it visits, so that walk does not take them again as placed by hand.
void walkLayout(QLayout* layout, QWidget* root, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    QList<QLayoutItem*> items;
    // Only the current page is taken. The others stay out of seen and come up again in walk, where
    // explicitlyHidden drops those the stack has hidden.
    if (auto* stack = qobject_cast<QStackedLayout*>(layout)) {
        if (stack->currentWidget())
            items.push_back(stack->itemAt(stack->currentIndex()));
    } else {
        for (int i = 0; i < layout->count(); ++i)
            items.push_back(layout->itemAt(i));
    }
    // A grid lists items as they were added. Cells added as (1,0), (0,1), (0,0) come out as (0,0),
    // (0,1), (1,0).
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        auto place = [grid](QLayoutItem* item) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(item), &row, &column, &rows, &columns);
            return std::pair(row, column);
        };
        std::stable_sort(items.begin(), items.end(),
                         [&](QLayoutItem* a, QLayoutItem* b) { return place(a) < place(b); });
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        // In these directions the first item stands rightmost or lowest, so the list is turned
        // round to match the screen.
        if (box->direction() == QBoxLayout::RightToLeft ||
            box->direction() == QBoxLayout::BottomToTop) {
            std::reverse(items.begin(), items.end());
        }
    }
    for (QLayoutItem* item : items) {
        if (QWidget* child = item->widget()) {
            seen.insert(child);
            walk(child, root, out);
        } else if (QLayout* inner = item->layout()) {
            walkLayout(inner, root, out, seen);
        }
    }
}

void walk(QWidget* w, QWidget* root, QList<QWidget*>& out) {
    // Drops the whole subtree. The root itself may be a window; windows nested below it keep their
    // own order.
    if (explicitlyHidden(w) || (w != root && w->isWindow()))
        return;
    // Marks where this subtree begins in out, for the tabScope step below.
    const qsizetype first = out.size();
    if (takesTab(w))
        out.push_back(w);
    QSet<QWidget*> seen;
    // Must come before the QAbstractScrollArea test, which a QScrollArea also passes. Because of
    // the return, a tabScope mark works on the content widget, not on the area.
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        if (scroll->widget())
            walk(scroll->widget(), root, out);
        return;
    }
    // A view's scroll bars and viewport are its own business.
    if (qobject_cast<QAbstractScrollArea*>(w))
        return;
    if (auto* splitter = qobject_cast<QSplitter*>(w)) {
        for (int i = 0; i < splitter->count(); ++i) {
            seen.insert(splitter->widget(i));
            walk(splitter->widget(i), root, out);
        }
    } else if (w->layout()) {
        walkLayout(w->layout(), root, out, seen);
    }
    // What stands outside any layout (placed by hand): top to bottom, then
    // left to right.
    QList<QWidget*> rest;
    for (QObject* child : w->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (cw && !seen.contains(cw) && !cw->isWindow())
            rest.push_back(cw);
    }
    std::stable_sort(rest.begin(), rest.end(), [](const QWidget* a, const QWidget* b) {
        // Rows are compared exactly: a widget at x 200, y 10 comes before one at x 0, y 12.
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    for (QWidget* child : rest)
        walk(child, root, out);
    // With SAVE marked, [SAVE, a, b] becomes [a, b, SAVE]. Inner scopes are finished first, and an
    // outer scope moves their marked controls again.
    if (w->property("tabScope").toBool()) {
        // The controls marked last go after the others of this scope.
        std::stable_partition(out.begin() + first, out.end(),
                              [](const QWidget* c) { return !c->property("tabLast").toBool(); });
    }
}

}  // namespace

void installDesktopKeys() {
    // The filter belongs to qApp, and the QPointer clears itself when that goes. A call made
    // before the application exists does nothing and can be repeated.
    static QPointer<DesktopKeys> installed;
    if (installed || !qApp)
        return;
    installed = new DesktopKeys(qApp);
    qApp->installEventFilter(installed);
}

void addAccessKey(QAbstractButton* button, int key) {
    // Owned by the button, so the shortcut goes when the button does.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), button);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
    const QString name = QKeySequence(Qt::ALT | key).toString(QKeySequence::NativeText);
    // "Save" becomes, for example, "Save (Alt+S)". Set the tooltip before this call, as setting it
    // later drops the key's name.
    button->setToolTip(button->toolTip().isEmpty()
                           ? name
                           : button->toolTip() + QStringLiteral(" (") + name + QLatin1Char(')'));
}

QList<QWidget*> readingOrder(QWidget* root) {
    QList<QWidget*> out;
    if (!root)
        return out;
    walk(root, root, out);
    // A control marked to follow another goes right after it.
    for (QWidget* w : QList<QWidget*>(out)) {
        // The loop runs over a copy because out changes inside it. The property holds a plain
        // pointer, so its target must still exist.
        auto* after = qobject_cast<QWidget*>(w->property("tabAfter").value<QObject*>());
        if (!after || after == w || !out.contains(after))
            continue;
        // Removing first keeps the index right: in [a, b, c] with a after c, [b, c] remains and a
        // goes in at 2. If two controls follow the same one, the later in reading order ends up
        // nearer to it.
        out.removeOne(w);
        out.insert(out.indexOf(after) + 1, w);
    }
    return out;
}

void orderTabsByReading(QWidget* window) {
    const QList<QWidget*> order = readingOrder(window);
    // Pairs must be linked front to back, each call building on the one before.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace gui
