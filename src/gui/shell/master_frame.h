#pragma once

#include "gui/kit/frames.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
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
    // The title, with " *" while the project has unsaved changes.
    static void UpdateTitle();
    // Before work would be set aside (closing, opening another project, an
    // engine import): asks "Save changes to {project}?" when something is
    // unsaved. True when the caller may go on (saved or discarded).
    static bool maySetAsideUnsavedWork();
    // The question itself; tests answer it in place of a person.
    static std::function<QMessageBox::StandardButton(const QString& project)> askSaveChanges;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::vector<std::unique_ptr<Frames>> pages_;
};

}  // namespace gui
