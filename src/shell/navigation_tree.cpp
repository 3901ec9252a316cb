/*
 * Builds the navigation tree from the paths the registered pages offer, limited to those under the
 * roots the database allows. UpdateFrame throws the old tree away and makes a new one, three
 * levels deep, with the full path stored in each leaf. A double click on a leaf hands that path to
 * FrameBody, which shows the page. create must run first, as nothing is drawn without
 * parent_frame.
 */
#include "shell/navigation_tree.h"

#include "database/database.h"
#include "database/value_literal.h"
#include "pages/framework/style.h"
#include "shell/frame_body.h"

#include <QHeaderView>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

namespace gui {

using V = core::FrameVisualization;

QPointer<QWidget> FrameNavigationTree::parent_frame;
QPointer<QTreeWidget> FrameNavigationTree::tree;

namespace {

bool startsWith(const PagePath& path, const core::List& root) {
    // A path shorter than the root can't lie under it, and the check keeps the loop below within
    // the path. An empty root matches every path.
    if (static_cast<std::size_t>(path.size()) < root.size())
        return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (core::Value(path[static_cast<qsizetype>(i)]) != root[i])
            return false;
    }
    return true;
}

}  // namespace

void FrameNavigationTree::create(QWidget* parent) {
    parent_frame = parent;
    UpdateFrame();
}

QList<PagePath> FrameNavigationTree::MethodGetNavigationConfig() {
    QList<PagePath> collected;
    for (Frames* page : Frames::list_of_frames) {
        // Pages that return no list have no place in the tree and are passed over.
        if (const auto paths = page->getNavigationTreeConfig())
            collected += *paths;
    }
    const core::List roots = core::Database::getTreeRootsFilter();
    QList<PagePath> allowed;
    for (const PagePath& path : collected) {
        for (const core::Value& root : roots) {
            // The search goes on after a match, so a path under two allowed roots is listed twice;
            // UpdateFrame merges such repeats by name.
            if (startsWith(path, root.list()))
                allowed.push_back(path);
        }
    }
    return allowed;
}

void FrameNavigationTree::UpdateFrame() {
    if (!parent_frame)
        return;
    clearChildren(parent_frame);
    auto* layout = new QVBoxLayout(parent_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeWidget(parent_frame);
    tree->setObjectName(QStringLiteral("navigation_tree"));
    tree->setColumnCount(1);
    tree->setHeaderLabel(core::Database::PROJECT_FILE_NAME);
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    // The single argument fills both %1 marks, so tree and header get the same colour.
    tree->setStyleSheet(
        QStringLiteral(
            "QTreeWidget { background-color: %1; } QHeaderView::section { background-color: %1; }")
            .arg(cssColour(V::BgColorTypeD)));
    tree->setFont(slotFont(V::FontTypeD));
    tree->header()->setFont(slotFont(V::FontTypeCC));
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(tree);

    // Children appear in the order their names first appear anywhere.
    const QList<PagePath> paths = MethodGetNavigationConfig();
    // The order is shared by the whole tree: with A/X/1, A/Y/2, B/Y/1 and B/X/2 the second level
    // is X, Y, so B also shows X before Y.
    QStringList firsts, seconds, thirds;
    QSet<QString> present;
    for (const PagePath& p : paths) {
        // Only paths of exactly three names fit the three levels; others are left out.
        if (p.size() != 3)
            continue;
        if (!firsts.contains(p[0]))
            firsts.push_back(p[0]);
        if (!seconds.contains(p[1]))
            seconds.push_back(p[1]);
        if (!thirds.contains(p[2]))
            thirds.push_back(p[2]);
        // The set holds whole paths and their first two names, joined by a zero character, so the
        // loops below can tell real branches from mere combinations of names.
        present.insert(p.join(QChar(0)));
        present.insert(p[0] + QChar(0) + p[1]);
    }
    for (const QString& f : firsts) {
        auto* top = new QTreeWidgetItem(tree, {f});
        for (const QString& s : seconds) {
            if (!present.contains(f + QChar(0) + s))
                continue;
            auto* middle = new QTreeWidgetItem(top, {s});
            for (const QString& t : thirds) {
                if (!present.contains(f + QChar(0) + s + QChar(0) + t))
                    continue;
                auto* leaf = new QTreeWidgetItem(middle, {t});
                // OnDoubleClick reads this path back, so its order must be the page ID first, as
                // FrameBody looks the page up by it.
                leaf->setData(0, Qt::UserRole, QStringList{f, s, t});
            }
        }
    }
    // The space key works only while the tree itself has the focus, so it can still be typed in
    // the pages' text fields.
    auto* closeAll =
        new QShortcut(QKeySequence(Qt::Key_Space), tree, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(closeAll, &QShortcut::activated, tree, [] { tree->collapseAll(); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                     [](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
}

void FrameNavigationTree::OnDoubleClick(QTreeWidgetItem* item) {
    // Only an item with a parent and a grandparent carries a path; upper items are left to Qt's
    // own expanding and collapsing.
    if (!item || item->childCount() > 0 || !item->parent() || !item->parent()->parent())
        return;
    // The list is taken out of the item by value, so it stays valid if showing the page rebuilds
    // the tree.
    FrameBody::UpdateFrameWithScript(item->data(0, Qt::UserRole).toStringList());
}

}  // namespace gui
