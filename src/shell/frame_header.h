#pragma once

#include "pages/framework/command_guard.h"
#include "pages/framework/widgets/frames.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace gui {

// The menu bar: the PROJECT menu and the page menus the access level allows.
class FrameHeader {
  public:
    static QPointer<QMainWindow> parent_frame;
    static void create(QMainWindow* parent);
    // Builds a new menu bar and installs it.
    static void UpdateFrame();
    // The allowed page-menu paths, in registry order, each once.
    static QList<PagePath> MethodGetHeaderConfig();
    // A menu label: padded with blanks to 12 characters.
    static QString padded(const QString& label);
};

}  // namespace gui
