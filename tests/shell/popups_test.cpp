/*
 * Drives the pop-up windows from the menus and checks their effect on the database, tree and
 * status line. The rename and access level windows share one static pointer, so one of them must
 * close before the other can open. The generator list is not reached through that pointer and is
 * looked up among the top-level windows instead.
 */
#include "shell/popups.h"
#include "database/database.h"
#include "shell/navigation_tree.h"
#include "support/gui_fixture.h"

#include <QListWidget>

#include <gtest/gtest.h>

using core::Database;

namespace {

class Popups : public GuiFixture {
  protected:
    static QWidget* popup() { return gui::Popups::FRAME_CHANGE_USER_ROOT; }
};

}  // namespace

TEST_F(Popups, RenameAndAccessLevelShareOneSlot) {
    openProject("P", 5);
    chooseMenu("PROJECT", "PROJECT NAME");
    // A QPointer turns null when its widget is deleted, which is how the test later sees that the
    // window is gone.
    QPointer<QWidget> rename = popup();
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->windowTitle(), "PROJECT NAME");
    chooseMenu("PROJECT", "ACCESS LEVEL");  // the slot is taken: nothing opens
    EXPECT_EQ(popup(), rename.data());

    typeInto(rename->findChild<QLineEdit*>("popup_entry"), "Line A");
    QTest::mouseClick(rename->findChild<QPushButton*>("popup_button"), Qt::LeftButton);
    // Lets the pending deletion of the closed window run before the pointer is checked.
    settle();
    EXPECT_TRUE(rename.isNull());
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A");
    EXPECT_EQ(gui::FrameNavigationTree::tree->headerItem()->text(0), "Line A");
    EXPECT_EQ(status(), "Project renamed as Line A");
    // The slot has to read as free again, or the ACCESS LEVEL entry below would open nothing.
    EXPECT_TRUE(gui::Popups::FRAME_CHANGE_USER_CLOSED());

    chooseMenu("PROJECT", "ACCESS LEVEL");
    ASSERT_TRUE(popup());
    EXPECT_EQ(popup()->windowTitle(), "ACCESS LEVEL - LEVEL 5");
    // The typed password must not be shown in clear text.
    EXPECT_EQ(popup()->findChild<QLineEdit*>("popup_entry")->echoMode(), QLineEdit::Password);
}

TEST_F(Popups, DoubleClickingAGeneratorDeletesIt) {
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "GENERATOR", "H"});
    add({"GENESCRIPTS", "G", "INITIALIZE", "x = 1"});
    openProject("P", 2);
    chooseMenu("PROJECT", "GENERATOR DELETE");
    QListWidget* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The visibility check skips a window that was closed but not yet deleted.
        if (w->isVisible() && w->windowTitle() == "DELETE GENERATOR")
            list = w->findChild<QListWidget*>("generator_list");
    }
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    // Row 0 is G. The rectangle is in viewport coordinates, so the mouse events go to the viewport
    // and not to the list widget.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(records({"ADD", "GENERATOR"}), "[['ADD', 'GENERATOR', 'H']]");
    // Deleting G also removes its script record; H has to survive.
    EXPECT_EQ(records({"GENESCRIPTS"}), "[]");
    EXPECT_EQ(status(), "GENERATOR DELETED");
}
