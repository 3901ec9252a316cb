#include "gui/shell/navigation_tree.h"

#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/style.h"
#include "gui/kit/table_columns.h"
#include "gui/shell/frame_body.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace gui {

using V = core::FrameVisualization;

namespace {

bool onShow(const QTreeWidgetItem* item) {
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        if (!p->isExpanded())
            return false;
    }
    return true;
}

// Every row, top to bottom as if every branch were open.
QList<QTreeWidgetItem*> allRows(QTreeWidget* tree) {
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        rows.push_back(*it);
    return rows;
}

}  // namespace

QString NavigationTreeWidget::pathText(const QTreeWidgetItem* item) {
    QStringList texts;
    for (; item; item = item->parent())
        texts.prepend(item->text(0));
    return texts.join(QLatin1Char(' '));
}

bool NavigationTreeWidget::searching() const {
    return !typed_.isEmpty() && lastKey_.isValid() &&
           lastKey_.elapsed() < QApplication::keyboardInputInterval();
}

void NavigationTreeWidget::keyboardSearch(const QString& search) {
    typed_ = searching() ? typed_ + search : search;
    lastKey_.restart();
    if (typed_.isEmpty())
        return;
    const QList<QTreeWidgetItem*> rows = allRows(this);
    if (rows.isEmpty())
        return;
    auto matches = [](const QTreeWidgetItem* item, const QString& text) {
        return (onShow(item) && item->text(0).startsWith(text, Qt::CaseInsensitive)) ||
               pathText(item).startsWith(text, Qt::CaseInsensitive);
    };
    // A first letter looks from the row after the current one, so that
    // pressing it again goes on to the next match; more letters keep the
    // current row while it still matches.
    auto find = [&](const QString& text, bool fromNext) -> QTreeWidgetItem* {
        const qsizetype current = rows.indexOf(currentItem());
        const qsizetype start = fromNext ? current + 1 : std::max<qsizetype>(current, 0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QTreeWidgetItem* row = rows[(start + i) % rows.size()];
            if (matches(row, text))
                return row;
        }
        return nullptr;
    };
    QTreeWidgetItem* found = find(typed_, typed_.size() == 1);
    // The same letter again and again steps through the rows it begins.
    if (!found && typed_.count(typed_.front()) == typed_.size())
        found = find(typed_.left(1), true);
    if (!found)
        return;
    for (QTreeWidgetItem* p = found->parent(); p; p = p->parent())
        p->setExpanded(true);
    setCurrentItem(found);
    scrollToItem(found);
}

void NavigationTreeWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (searching())
            keyboardSearch(QStringLiteral(" "));
        else
            collapseAll();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QPointer<QWidget> FrameNavigationTree::parent_frame;
QPointer<QTreeWidget> FrameNavigationTree::tree;

void FrameNavigationTree::create(QWidget* parent) {
    parent_frame = parent;
    UpdateFrame();
}

QList<PagePath> FrameNavigationTree::MethodGetNavigationConfig() {
    QList<PagePath> collected;
    for (Frames* page : Frames::list_of_frames) {
        if (const auto paths = page->getNavigationTreeConfig())
            collected += *paths;
    }
    const core::List roots = core::Database::getTreeRootsFilter();
    QList<PagePath> allowed;
    for (const PagePath& path : collected) {
        for (const core::Value& root : roots) {
            if (core::Database::isUnderRoot(path, root.list()))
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
    tree = new NavigationTreeWidget(parent_frame);
    tree->setObjectName(QStringLiteral("navigation_tree"));
    tree->setColumnCount(1);
    tree->setHeaderLabel(core::Database::PROJECT_FILE_NAME);
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    styleTableView(tree);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(tree);

    // Children appear in the order their names first appear anywhere: each
    // name gets its global position, and the children of a node are sorted
    // by it. Duplicate paths give one leaf.
    const QList<PagePath> paths = MethodGetNavigationConfig();
    QHash<QString, int> firstAt, secondAt, thirdAt;
    QStringList firsts, seconds, thirds;
    auto position = [](QHash<QString, int>& at, QStringList& names, const QString& name) {
        const auto it = at.constFind(name);
        if (it != at.constEnd())
            return *it;
        names.push_back(name);
        return at[name] = static_cast<int>(names.size() - 1);
    };
    // first -> second -> third positions present under them
    QMap<int, QMap<int, QSet<int>>> nodes;
    for (const PagePath& p : paths) {
        if (p.size() != 3)
            continue;
        const int f = position(firstAt, firsts, p[0]);
        const int sIndex = position(secondAt, seconds, p[1]);
        const int t = position(thirdAt, thirds, p[2]);
        nodes[f][sIndex].insert(t);
    }
    // Items are built detached and handed to the tree at once: inserting
    // one by one into a live tree costs a model update each.
    QList<QTreeWidgetItem*> tops;
    for (auto f = nodes.cbegin(); f != nodes.cend(); ++f) {
        auto* top = new QTreeWidgetItem(QStringList{firsts[f.key()]});
        for (auto sIt = f->cbegin(); sIt != f->cend(); ++sIt) {
            auto* middle = new QTreeWidgetItem(QStringList{seconds[sIt.key()]});
            QList<int> order(sIt->cbegin(), sIt->cend());
            std::sort(order.begin(), order.end());
            QList<QTreeWidgetItem*> leaves;
            for (int t : order) {
                auto* leaf = new QTreeWidgetItem(QStringList{thirds[t]});
                leaf->setData(0, Qt::UserRole,
                              QStringList{firsts[f.key()], seconds[sIt.key()], thirds[t]});
                leaves.push_back(leaf);
            }
            middle->addChildren(leaves);
            top->addChild(middle);
        }
        tops.push_back(top);
    }
    tree->addTopLevelItems(tops);
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                     guarded([](QTreeWidgetItem* item, int) { OnDoubleClick(item); }));
    // Enter does from the keyboard what a double click does: a leaf opens
    // its page, a branch opens or closes.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), tree, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(enter, &QShortcut::activated, tree, guarded([] {
                             QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
                             if (!item)
                                 return;
                             if (item->childCount() > 0)
                                 item->setExpanded(!item->isExpanded());
                             else
                                 OnDoubleClick(item);
                         }));
    }
    // Long names scroll sideways rather than end in "...".
    fitColumnsToContents(tree);
}

void FrameNavigationTree::OnDoubleClick(QTreeWidgetItem* item) {
    if (!item || item->childCount() > 0 || !item->parent() || !item->parent()->parent())
        return;
    FrameBody::openPage(item->data(0, Qt::UserRole).toStringList());
}

}  // namespace gui
