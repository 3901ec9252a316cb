#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace gui {

// Undo and redo in the window: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, and the
// entries "UNDO {step}" and "REDO {step}" at the end of the PROJECT menu,
// greyed where there is nothing to take. The entries show once the history
// holds a step.
class UndoEntries {
  public:
    // The PROJECT menu just built: the entries go at its end.
    static void addTo(QMenu* projectMenu);
    // After every command: the entries name the steps undo and redo take.
    static void refresh();
    // The commands of the entries. The page shown follows the store
    // afterwards (a page whose object is gone gives way to the idle view)
    // and the status line says what was taken back or done again.
    static void undo();
    static void redo();

  private:
    static QPointer<QMenu> menu_;
    static QPointer<QAction> separator_;
    static QPointer<QAction> undo_;
    static QPointer<QAction> redo_;
};

}  // namespace gui
