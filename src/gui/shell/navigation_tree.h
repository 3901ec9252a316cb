#pragma once

#include "gui/kit/frames.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTreeWidget>

namespace gui {

// The tree widget with type-ahead over whole paths: typed letters find the
// next row whose own text starts with them among the rows on show, or whose
// path (its texts from the top, joined by blanks) starts with them anywhere
// in the tree, closed branches included: "VIEWER DATA LINE1" opens VIEWER
// DATA and goes to LINE1. Space types a blank while a search is going on,
// and closes every branch otherwise.
class NavigationTreeWidget : public QTreeWidget {
    Q_OBJECT

  public:
    using QTreeWidget::QTreeWidget;
    void keyboardSearch(const QString& search) override;
    // The path text a search is matched against.
    static QString pathText(const QTreeWidgetItem* item);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool searching() const;
    QString typed_;
    QElapsedTimer lastKey_;
};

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
