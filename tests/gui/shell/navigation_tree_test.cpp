#include "gui/shell/navigation_tree.h"
#include "core/store/database.h"
#include "gui/pages/model/attos_page.h"
#include "support/gui_fixture.h"

#include <gtest/gtest.h>

using core::Database;

namespace {

class NavigationTree : public GuiFixture {
  protected:
    static QStringList topLevelTexts() {
        QStringList tops;
        QTreeWidget* tree = gui::FrameNavigationTree::tree;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tops.push_back(tree->topLevelItem(i)->text(0));
        return tops;
    }
};

}  // namespace

TEST_F(NavigationTree, ATwoMachineProjectOpensItsLeavesOnDoubleClick) {
    add({"ADD", "MACHINE", "L2"});
    add({"ADD", "MACHINE", "L1"});
    add({"ADD", "COMPONENT", "C"});
    openProject("Plant", 5);
    QTreeWidget* tree = gui::FrameNavigationTree::tree;
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->headerItem()->text(0), "Plant");
    EXPECT_EQ(topLevelTexts(), QStringList{"MACHINES"});
    QTreeWidgetItem* machines = treeItem({"MACHINES"});
    ASSERT_EQ(machines->childCount(), 2);
    EXPECT_EQ(machines->child(0)->text(0), "L1");
    EXPECT_EQ(machines->child(1)->text(0), "L2");

    // Branches only fold and unfold; a leaf opens its page.
    doubleClickTree({"MACHINES", "L1"});
    EXPECT_TRUE(machines->isExpanded());
    EXPECT_FALSE(page()->findChild<QLabel*>("header_title"));
    doubleClickTree({"MACHINES", "L1", "C"});
    EXPECT_EQ(title(), "L1");  // the machines page of L1, component C
    EXPECT_EQ(gui::FrameAttos::SUBSYSTEM_SELECTED, "C");
    doubleClickTree({"MACHINES", "L2", "C"});
    EXPECT_EQ(title(), "L2");

    // Space folds every node at once.
    window_->activateWindow();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_FALSE(machines->isExpanded());
    EXPECT_FALSE(machines->child(1)->isExpanded());
}

TEST_F(NavigationTree, LevelOneShowsTheDefaultDataButNeverItsAiEntries) {
    add({"ADD", "MACHINE", "L1"});
    add({"ADD", "COMPONENT", "C"});
    openProject("Plant", 1);
    EXPECT_EQ(topLevelTexts(), (QStringList{"VISUALIZATION", "MACHINES", "DEFAULT DATA",
                                            "VIEWER CHILDS", "VIEWER DATA"}));
    const auto ai =
        gui::FrameNavigationTree::tree->findItems("AI", Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_TRUE(ai.isEmpty());
}

TEST_F(NavigationTree, EnterOpensALeafsPageAndFoldsOrUnfoldsABranch) {
    add({"ADD", "MACHINE", "L1"});
    add({"ADD", "COMPONENT", "C"});
    openProject("Plant", 5);
    QTreeWidget* tree = gui::FrameNavigationTree::tree;
    window_->activateWindow();
    tree->setFocus();
    tree->setCurrentItem(treeItem({"MACHINES"}));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_TRUE(treeItem({"MACHINES"})->isExpanded());
    EXPECT_FALSE(page()->findChild<QLabel*>("header_title"));
    tree->setCurrentItem(treeItem({"MACHINES", "L1"}));
    QTest::keyClick(tree, Qt::Key_Enter);
    tree->setCurrentItem(treeItem({"MACHINES", "L1", "C"}));
    QTest::keyClick(tree, Qt::Key_Return);
    settle();
    EXPECT_EQ(title(), "L1");
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, (QStringList{"MACHINES", "L1", "C"}));
}
