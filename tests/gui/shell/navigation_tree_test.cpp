/*
 * Checks which roots and branches the navigation tree offers at an access level, and what mouse
 * and keyboard do on them. Tests add machines and components to the store, and opening the project
 * at a level then fills the tree. The tree and the selection of the attos page are static members,
 * so results are read from there and from the title of the page shown. A missing header_title
 * label means that no page has been opened.
 */
#include "gui/shell/navigation_tree.h"
#include "core/files/configuration.h"
#include "core/store/database.h"
#include "gui/kit/command_guard.h"
#include "gui/pages/model/attos_page.h"
#include "gui/shell/frame_header.h"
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
    // Added in reverse on purpose: the tree is expected to list L1 before L2, whatever order they
    // were entered in.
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
    // The title names only the machine, so the component opened is checked through the page's
    // selection.
    EXPECT_EQ(gui::FrameAttos::SUBSYSTEM_SELECTED, "C");
    doubleClickTree({"MACHINES", "L2", "C"});
    EXPECT_EQ(title(), "L2");

    // Space folds every node at once.
    window_->activateWindow();
    // Key presses act on the widget with the focus, and a widget has that only in an active
    // window, hence the activation first.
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
    // Searches at every depth, so an AI entry nested below DEFAULT DATA would be found as well as
    // a root.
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
    // Return works on the current item, so the test sets it instead of clicking, which might fold
    // the branch by itself.
    tree->setCurrentItem(treeItem({"MACHINES"}));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_TRUE(treeItem({"MACHINES"})->isExpanded());
    EXPECT_FALSE(page()->findChild<QLabel*>("header_title"));
    tree->setCurrentItem(treeItem({"MACHINES", "L1"}));
    // Qt has separate codes for the main Return key and the keypad's Enter. Both are used here, so
    // the tree has to answer to either.
    QTest::keyClick(tree, Qt::Key_Enter);
    tree->setCurrentItem(treeItem({"MACHINES", "L1", "C"}));
    QTest::keyClick(tree, Qt::Key_Return);
    settle();
    EXPECT_EQ(title(), "L1");
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, (QStringList{"MACHINES", "L1", "C"}));
}

// A project file without navigation entries (written by a tool, or saved
// before its definitions were complete) opens, from the command line as
// from the menu, with the tree its definitions give at the level.
TEST_F(NavigationTree, AProjectOpenedFromTheCommandLineShowsTheTreeOfTheLevel) {
    // Set before the export, so that writing the file and opening it again work with the same key.
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    add({"ADD", "MACHINE", "L1"});
    add({"ADD", "COMPONENT", "C"});
    Database::PROJECT_FILE_NAME = "Plant";
    Database::exportDatbase();
    // Makes sure the file was written from a store without navigation entries; otherwise the tree
    // below could simply have been read back.
    ASSERT_TRUE(Database::get_root_matrix({"NAVIGATION"}).empty());
    // Store and project name are emptied, so that the machine and component found later can only
    // have come from the file.
    Database::list_of_tags = core::Value::makeDict();
    Database::PROJECT_FILE_NAME.clear();

    // As the program's start does with the file it is given.
    gui::runCommand([this] {
        gui::FrameHeader::openProjectArgument(
            workspaceFile("CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"));
    });
    settle();
    EXPECT_EQ(status(), "Project - Succesfully Opened");
    EXPECT_EQ(topLevelTexts(), QStringList{"MACHINES"});
    EXPECT_TRUE(treeItem({"MACHINES", "L1", "C"}));
    EXPECT_FALSE(Database::hasUnsavedChanges()) << "the entries are derived, not edits";
}
