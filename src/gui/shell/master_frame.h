#pragma once

#include "gui/kit/frames.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace gui {

// The one main window: menu bar, navigation tree, page area and the footer
// with the status line, rebuilt whole when the look changes.
class MasterFrame : public QMainWindow {
    Q_OBJECT

  public:
    explicit MasterFrame(QWidget* parent = nullptr);
    ~MasterFrame() override;

    static QPointer<MasterFrame> root;
    // Rebuilds every area from the current style slots.
    static void UpdateSettings();
    // The program icon from CORVANE/CONFIGURATION, or the one it carries.
    static void tryEditIcon(QWidget* window);
    // The 16 x 16 icon file the program carries for when the workspace has none.
    static QByteArray carriedIcon();
    // The status line of the footer.
    static QPointer<QLabel> logs_label;
    // True while the question asked before closing is open: further close
    // requests are ignored meanwhile.
    static bool weClosing;
    // The title, with " *" while something would be lost: the project has
    // unsaved changes, or the page shown holds typed text not yet saved.
    static void UpdateTitle();
    // Before the project is set aside (opening another, an engine import):
    // typed text of the page shown is saved or dropped after asking, then,
    // when the project has unsaved changes, the pop-up titled `question`
    // asks YES (PROJECT SAVE first) or NO; then `then` runs. Closing a
    // question cancels: `then` does not run.
    static void whenWorkSetAside(const QString& question, const std::function<void()>& then,
                                 const std::function<void()>& onCancel = {});

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The application's font and sheet, from the style slots.
    static void applyApplicationLook();
    // The title after an edit: the store was last checked after a command.
    static void showTitle();
    static bool storeUnsaved_;
    // Set when the question before closing was answered: the next close
    // request closes.
    static bool closeAnswered_;
    std::vector<std::unique_ptr<Frames>> pages_;
};

}  // namespace gui
