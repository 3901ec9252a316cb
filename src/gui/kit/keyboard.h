#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace gui {

// The keyboard habits of a desktop program, for the whole application:
// - Enter presses the button that has the keyboard (Space does too);
// - Ctrl+Tab and Ctrl+Shift+Tab move to the next and previous control from
//   anywhere, text views included (Tab does too outside text fields that
//   take tabs; the window's text views do not).
// Installed once; later calls do nothing.
void installDesktopKeys();

// Alt+key presses the button, wherever the keyboard is in its window; the
// tooltip names the key.
void addAccessKey(QAbstractButton* button, int key);

// Puts the controls of a window in the order a user reads and works it:
// panels left to right, each top to bottom, following the layouts. Two
// marks on controls adjust it: "tabAfter" (a QObject*) makes a control
// follow that one (a button after the field it acts on), "tabLast" puts a
// control after every other control of the page it stands in (the
// header's SAVE, which ends the work on a page).
void orderTabsByReading(QWidget* window);

// The controls Tab reaches in `root`, in the order found by
// orderTabsByReading: enabled, not hidden, taking the focus by Tab.
QList<QWidget*> readingOrder(QWidget* root);

}  // namespace gui
