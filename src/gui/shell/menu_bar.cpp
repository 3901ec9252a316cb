/*
 * Lays out, paints and runs a menu bar whose titles wrap onto further rows in a narrow window.
 * layoutTitles places the visible titles; the result is kept in rects_, which painting, hit tests
 * and menu positions read by title index, so it is worked out again after a resize or a change of
 * actions, font or style. Mouse and keyboard both end in openTitle, which pops up a menu and
 * records it in open_. A filter on the application starts keyboard navigation and steers the open
 * menu, while keyboard_, lit_ and returnFocus_ carry the state from one event to the next.
 */
#include "gui/shell/menu_bar.h"

#include "core/model/style_slots.h"
#include "gui/kit/style.h"

#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace gui {

using V = core::FrameVisualization;

namespace {

constexpr int kMargin = 4;        // around the rows
constexpr int kTitlePadX = 12;    // left and right of a title's text
constexpr int kTitlePadY = 5;     // above and below it
constexpr int kTitleSpacing = 2;  // between titles

// The keys keyPressEvent acts on. Keep the two lists in step: a key missing here can still be
// taken by a shortcut of the window during navigation.
bool isNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

// Null when the menu has no entry that can be chosen; openTitle then shows it with nothing
// preselected.
QAction* firstEntry(QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isVisible() && a->isEnabled())
            return a;
    }
    return nullptr;
}

}  // namespace

WrappingMenuBar::WrappingMenuBar(QWidget* parent) : QMenuBar(parent) {
    setNativeMenuBar(false);
    // Without tracking, moves arrive only with a button held, and titles would not light up under
    // the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QSizePolicy policy = sizePolicy();
    // The height depends on the width, so a layout has to ask heightForWidth; the flag goes in
    // through a copy because sizePolicy() returns a value.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Watching the application brings Alt and F10 here whichever widget of the window has the
    // focus.
    qApp->installEventFilter(this);
}

WrappingMenuBar::~WrappingMenuBar() {
    // Ends the filter before the members that eventFilter reads are destroyed.
    qApp->removeEventFilter(this);
}

// The order of this list is the index into rects_; hidden actions and separators take no place in
// either.
QList<QAction*> WrappingMenuBar::titles() const {
    QList<QAction*> out;
    for (QAction* a : actions()) {
        if (a->isVisible() && !a->isSeparator())
            out.push_back(a);
    }
    return out;
}

QSize WrappingMenuBar::titleSize(const QAction* action) const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(action->text()) + 2 * kTitlePadX,
            metrics.height() + 2 * kTitlePadY};
}

// With width 200 and titles 80, 80 and 60 wide and 26 high, the first two start at x 4 and 86. The
// third would run from 168 to 228, past the limit of 196, so it starts a new row at x 4, y 4 + 26
// + 2 = 32.
QList<QRect> WrappingMenuBar::layoutTitles(int width) const {
    QList<QRect> out;
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (const QAction* a : titles()) {
        const QSize size = titleSize(a);
        // A title that does not fit goes to the next row, unless it is
        // alone on its row already.
        if (x > kMargin && x + size.width() > width - kMargin) {
            x = kMargin;
            y += rowHeight + kTitleSpacing;
            rowHeight = 0;
        }
        out.push_back(QRect(QPoint(x, y), size));
        x += size.width() + kTitleSpacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return out;
}

int WrappingMenuBar::heightForWidth(int width) const {
    const QList<QRect> rects = layoutTitles(width);
    // Starts from one row, so a bar without titles keeps the height of a single row.
    int bottom = kMargin + QFontMetrics(font()).height() + 2 * kTitlePadY;
    for (const QRect& r : rects)
        bottom = std::max(bottom, r.bottom() + 1);
    // QRect::bottom() is the last row of pixels inside, hence the + 1 above. Two rows 26 high end
    // at 58, which gives a height of 62.
    return bottom + kMargin;
}

QSize WrappingMenuBar::sizeHint() const {
    int width = kMargin;
    for (const QAction* a : titles())
        width += titleSize(a).width() + kTitleSpacing;
    width += kMargin;
    // The width asked for holds the titles in one row, but the height follows the width the bar
    // has now, so a wrapped bar asks for the rows it really uses.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize WrappingMenuBar::minimumSizeHint() const {
    int widest = 0;
    for (const QAction* a : titles())
        widest = std::max(widest, titleSize(a).width());
    // As narrow as the widest title, yet only one row high: at the largest widget width nothing
    // wraps. The rows needed at a real width come from heightForWidth.
    return {widest + 2 * kMargin, heightForWidth(QWIDGETSIZE_MAX)};
}

QRect WrappingMenuBar::titleRect(const QAction* action) const {
    const QList<QAction*> shown = titles();
    const qsizetype i = shown.indexOf(const_cast<QAction*>(action));
    // The bounds check covers the time between a change of the actions and the next layout, when
    // rects_ can be shorter than the titles.
    return i >= 0 && i < rects_.size() ? rects_[i] : QRect();
}

QAction* WrappingMenuBar::titleAt(const QPoint& pos) const {
    const QList<QAction*> shown = titles();
    for (qsizetype i = 0; i < shown.size() && i < rects_.size(); ++i) {
        if (rects_[i].contains(pos))
            return shown[i];
    }
    return nullptr;
}

QAction* WrappingMenuBar::neighbour(QAction* action, int step) const {
    const QList<QAction*> shown = titles();
    if (shown.isEmpty())
        return nullptr;
    const qsizetype at = shown.indexOf(action);
    // With no current title, or one no longer shown, the step is ignored and the first title is
    // taken.
    if (at < 0)
        return shown.front();
    const qsizetype n = shown.size();
    // The remainder of a negative number is negative in C++, so n is added: from title 0 of 5,
    // step -1 gives -1, then 4, the last title.
    return shown[((at + step) % n + n) % n];
}

void WrappingMenuBar::light(QAction* action) {
    if (lit_ == action)
        return;
    lit_ = action;
    update();
}

void WrappingMenuBar::hideChevron() {
    // The toolkit's own layout would show its "more" button for titles that
    // do not fit in one row; here they wrap, so it never shows.
    for (QToolButton* chevron : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        chevron->hide();
}

void WrappingMenuBar::startKeyboardNavigation() {
    const QList<QAction*> shown = titles();
    if (shown.isEmpty())
        return;
    if (!keyboard_) {
        QWidget* focus = QApplication::focusWidget();
        // Taken only on entering navigation and before setFocus below, or the bar would remember
        // itself instead of the widget the user came from.
        returnFocus_ = focus != this ? focus : nullptr;
    }
    keyboard_ = true;
    light(shown.front());
    setFocus(Qt::MenuBarFocusReason);
}

void WrappingMenuBar::endKeyboardNavigation() {
    const bool had = keyboard_;
    // Cleared before the focus moves, so focusOutEvent finds navigation already over.
    keyboard_ = false;
    light(nullptr);
    if (had && hasFocus()) {
        if (returnFocus_)
            returnFocus_->setFocus(Qt::MenuBarFocusReason);
        else
            clearFocus();
    }
    returnFocus_ = nullptr;
}

void WrappingMenuBar::openTitle(QAction* action, bool fromKeyboard) {
    QMenu* menu = action ? action->menu() : nullptr;
    if (!menu)
        return;
    if (open_ && open_ != menu) {
        // Hiding the old menu runs its aboutToHide handler while open_ still points to it; the
        // flag keeps that handler from ending navigation in the middle of a switch.
        switching_ = true;
        open_->hide();
        switching_ = false;
    }
    light(action);
    open_ = menu;
    // The mark on the menu lets the filter and the connection be made once, however often the menu
    // is opened.
    if (!menu->property("wrappingBarWatches").toBool()) {
        menu->setProperty("wrappingBarWatches", true);
        menu->installEventFilter(this);
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            if (switching_ || open_ != menu)
                return;
            open_ = nullptr;
            if (keyboard_ && menu->property("closedByEscape").toBool()) {
                // Esc in a menu opened from the keyboard goes back to its title.
                setFocus(Qt::MenuBarFocusReason);
                update();
            } else {
                // Closed by a choice, a click elsewhere or Esc after opening by mouse: the focus
                // goes back to the remembered widget, if navigation was on.
                endKeyboardNavigation();
                light(nullptr);
            }
            menu->setProperty("closedByEscape", false);
        });
    }
    const QRect r = titleRect(action);
    menu->popup(mapToGlobal(QPoint(r.left(), r.bottom() + 1)));
    if (fromKeyboard) {
        if (QAction* first = firstEntry(menu))
            menu->setActiveAction(first);
    }
}

bool WrappingMenuBar::event(QEvent* event) {
    // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
    // shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride && keyboard_ && hasFocus()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isNavigationKey(key->key())) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Goes straight to the handler below, past the base class's own treatment of key presses.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return event->isAccepted();
    }
    const bool handled = QMenuBar::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            hideChevron();
            // The base class has handled the event first and may have laid out its own way, so the
            // button is hidden and the rectangles are redone afterwards.
            rects_ = layoutTitles(width());
            break;
        default:
            break;
    }
    return handled;
}

bool WrappingMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // An open menu receives the keys and the mouse itself, so moving between titles has to be
    // handled here. An event let through can arrive twice, from the application's filter and from
    // the menu's own.
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu == open_) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Left || key == Qt::Key_Right) {
                    // Returning true keeps the key from the menu; neighbour wraps round at both
                    // ends.
                    openTitle(neighbour(lit_, key == Qt::Key_Right ? 1 : -1), true);
                    return true;
                }
                if (key == Qt::Key_Escape)
                    menu->setProperty("closedByEscape", true);
                return false;
            }
            case QEvent::MouseMove: {
                // Pointing at another title while a menu is open opens that one.
                const QPoint at =
                    mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                QAction* other = titleAt(at);
                if (other && other != lit_) {
                    openTitle(other, false);
                    return true;
                }
                return false;
            }
            case QEvent::MouseButtonPress: {
                const QPoint at =
                    mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                if (QAction* title = titleAt(at)) {
                    // A click on the open menu's title closes it; on another opens that.
                    if (title == lit_) {
                        // Keeps Qt from replaying the press to the bar once the menu has closed,
                        // which would open the same menu again.
                        menu->setAttribute(Qt::WA_NoMouseReplay);
                        menu->hide();
                    } else {
                        openTitle(title, false);
                    }
                    return true;
                }
                return false;
            }
            default:
                return false;
        }
    }
    // Alt pressed and released on its own, or F10, anywhere in the window.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys of other windows are left alone, as are keys pressed while a menu or another popup
        // is open.
        if (!widget || widget->window() != window() || !isVisible() || open_ ||
            QApplication::activePopupWidget()) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            // Another key after Alt clears the flag, so Alt+F does not start navigation on
            // release; the auto-repeat of a held Alt clears it too.
            altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
                if (keyboard_)
                    endKeyboardNavigation();
                else
                    startKeyboardNavigation();
                return true;
            }
        } else if (key->key() == Qt::Key_Alt && altAlone_) {
            altAlone_ = false;
            if (keyboard_)
                endKeyboardNavigation();
            else
                startKeyboardNavigation();
            return true;
        }
        return false;
    }
    // A click while Alt is held is not Alt on its own.
    if (event->type() == QEvent::MouseButtonPress)
        altAlone_ = false;
    return false;
}

void WrappingMenuBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QColor bar(cssColour(V::BgColorTypeB));
    const QColor barText(cssColour(readableTextOn(V::BgColorTypeB)));
    const QColor lit(cssColour(V::BgColorTypeD));
    const QColor litText(cssColour(readableTextOn(V::BgColorTypeD)));
    painter.fillRect(rect(), bar);
    const QList<QAction*> shown = titles();
    // Both bounds are checked, as a repaint can come before rects_ matches the titles.
    for (qsizetype i = 0; i < shown.size() && i < rects_.size(); ++i) {
        const bool on = shown[i] == lit_;
        if (on)
            painter.fillRect(rects_[i], lit);
        painter.setPen(on ? litText : barText);
        painter.drawText(rects_[i], Qt::AlignCenter | Qt::TextSingleLine, shown[i]->text());
    }
}

void WrappingMenuBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (QAction* title = titleAt(event->position().toPoint()))
        openTitle(title, false);
}

void WrappingMenuBar::mouseMoveEvent(QMouseEvent* event) {
    // During navigation or with a menu open the lit title belongs to those, and the pointer
    // passing over the bar must not change it.
    if (keyboard_ || open_)
        return;
    light(titleAt(event->position().toPoint()));
}

// Left empty so that the base class does not act on the release; a press has already opened the
// menu.
void WrappingMenuBar::mouseReleaseEvent(QMouseEvent*) {}

void WrappingMenuBar::leaveEvent(QEvent*) {
    if (!keyboard_ && !open_)
        light(nullptr);
}

void WrappingMenuBar::keyPressEvent(QKeyEvent* event) {
    if (!keyboard_) {
        // Ignored, the key goes on to the parent widget.
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            light(neighbour(lit_, event->key() == Qt::Key_Right ? 1 : -1));
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // If nothing is lit, neighbour with a null action gives the first title.
            openTitle(lit_ ? lit_.data() : neighbour(nullptr, 0), true);
            break;
        case Qt::Key_Escape:
            endKeyboardNavigation();
            break;
        default:
            event->ignore();
            return;
    }
    event->accept();
}

void WrappingMenuBar::resizeEvent(QResizeEvent*) {
    hideChevron();
    rects_ = layoutTitles(width());
    update();
}

void WrappingMenuBar::actionEvent(QActionEvent* event) {
    // The base class must take in the change before the titles are measured again; updateGeometry
    // then tells the layout that the number of rows may differ.
    QMenuBar::actionEvent(event);
    hideChevron();
    rects_ = layoutTitles(width());
    updateGeometry();
    update();
}

void WrappingMenuBar::focusInEvent(QFocusEvent*) {
    update();
}

void WrappingMenuBar::focusOutEvent(QFocusEvent* event) {
    // Opening a menu hands it the keyboard; anything else ends the navigation.
    if (event->reason() == Qt::PopupFocusReason || open_)
        return;
    if (keyboard_) {
        keyboard_ = false;
        // The focus has already moved elsewhere, so the remembered widget is dropped and the focus
        // is not pulled back to it.
        returnFocus_ = nullptr;
        light(nullptr);
    }
}

}  // namespace gui
