#pragma once

#include <QPointer>
#include <QWidget>

namespace gui {

// The small pop-ups. The access-level and rename pop-ups share one slot:
// while one is open, neither opens again.
class Popups {
  public:
    static QPointer<QWidget> FRAME_CHANGE_USER_ROOT;
    static bool FRAME_CHANGE_USER_CLOSED() { return FRAME_CHANGE_USER_ROOT.isNull(); }

    static void PopUpChangeUser();
    static void PopUpEditProjectName();
    // NEW PROJECT, offered while no project is open: the rename pop-up titled
    // NEW PROJECT, whose CREATE names the project (the store as it is becomes
    // that project) and tells where PROJECT SAVE will write it.
    static void PopUpNewProject();
    static void PopUpDeleteGenerator();
    // x = (screen width - w) / 2, y = (screen height - h) / 2.
    static void centre(QWidget* window, int w, int h);
};

}  // namespace gui
