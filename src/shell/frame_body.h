#pragma once

#include "pages/framework/widgets/frames.h"

#include <QPointer>
#include <QWidget>

namespace gui {

// The page area: the idle view with the logo, or one page.
class FrameBody {
  public:
    static QPointer<QWidget> parent_frame;
    static void create(QWidget* parent);
    // The idle view.
    static void UpdateFrame();
    // Shows the page named by the path's first element; unknown IDs are ignored.
    static void UpdateFrameWithScript(const PagePath& path);
};

}  // namespace gui
