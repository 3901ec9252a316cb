#pragma once

#include "gui/kit/frames.h"

#include <QPointer>
#include <QTreeWidget>

namespace gui {

// The navigation tree: page, first key, second key, as the access level allows.
class FrameNavigationTree {
  public:
    static QPointer<QWidget> parent_frame;
    static QPointer<QTreeWidget> tree;
    static void create(QWidget* parent);
    static void UpdateFrame();
    // The allowed tree paths (a path allowed by two roots comes twice).
    static QList<PagePath> MethodGetNavigationConfig();
    static void OnDoubleClick(QTreeWidgetItem* item);
};

}  // namespace gui
