#pragma once

#include <QMenuBar>
#include <QPointer>
#include <QRect>

class QMenu;

namespace gui {

// The window's menu bar, laid out in as many rows as its menus need: a
// window too narrow for all of them wraps them onto a second row instead of
// hiding some behind a chevron. It is a QMenuBar (the window's menuBar()
// lists its menus), but lays out, paints and answers the mouse and keys
// itself:
// - a click on a title opens its menu; while one is open, pointing at
//   another title opens that one;
// - Alt pressed and released alone, or F10, lights the first title; Left and
//   Right move along the titles (across rows), Down, Enter or Space open the
//   lit one, Esc gives the keyboard back to where it was;
// - in an open menu, Left and Right open the neighbouring menus.
class WrappingMenuBar : public QMenuBar {
    Q_OBJECT

  public:
    explicit WrappingMenuBar(QWidget* parent);
    ~WrappingMenuBar() override;

    // Where a menu's title is drawn; empty for an action that is not shown.
    QRect titleRect(const QAction* action) const;
    // The menu title lit by the keyboard or the pointer, or null.
    QAction* litTitle() const { return lit_; }
    // The menu this bar has open, or null.
    QMenu* openMenu() const { return open_; }
    // Lights the first title and takes the keyboard, as Alt or F10 do.
    void startKeyboardNavigation();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The titles that are shown, in order, and their rectangles for a width.
    QList<QAction*> titles() const;
    QList<QRect> layoutTitles(int width) const;
    QSize titleSize(const QAction* action) const;
    QAction* titleAt(const QPoint& pos) const;
    void light(QAction* action);
    void openTitle(QAction* action, bool fromKeyboard);
    QAction* neighbour(QAction* action, int step) const;
    void endKeyboardNavigation();
    void hideChevron();

    QList<QRect> rects_;
    QPointer<QAction> lit_;
    QPointer<QMenu> open_;
    // Where the keyboard was before the bar took it.
    QPointer<QWidget> returnFocus_;
    bool keyboard_ = false;
    bool altAlone_ = false;
    // Set while one menu closes to open another.
    bool switching_ = false;
};

}  // namespace gui
