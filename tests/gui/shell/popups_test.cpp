/*
 * Checks the small windows opened from the PROJECT menu: renaming the project, entering an access
 * code and deleting a generator. The first two share one static slot, so only one of them exists
 * at a time, and a test opens it by the menu, types into popup_entry and then confirms or closes
 * it. The effects are read from the store, the menu bar and the status line. Where a test needs to
 * know that a pop-up is really gone, it holds it in a QPointer.
 */
#include "gui/shell/popups.h"
#include "core/files/configuration.h"
#include "core/store/database.h"
#include "gui/shell/navigation_tree.h"
#include "support/gui_fixture.h"

#include <QListWidget>

#include <gtest/gtest.h>

using core::Database;

namespace {

class Popups : public GuiFixture {
  protected:
    // Reads the slot anew at each call, because a pop-up that has closed is replaced by another
    // object the next time.
    static QWidget* popup() { return gui::Popups::FRAME_CHANGE_USER_ROOT; }
    QStringList menus() const {
        QStringList out;
        for (QAction* a : window_->menuBar()->actions())
            out.push_back(a->text());
        return out;
    }
};

}  // namespace

TEST_F(Popups, RenameAndAccessLevelShareOneSlot) {
    openProject("P", 5);
    chooseMenu("PROJECT", "PROJECT NAME");
    // Becomes null with the window's deletion, so the check after UPDATE tells a destroyed pop-up
    // from one that is merely hidden.
    QPointer<QWidget> rename = popup();
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->windowTitle(), "PROJECT NAME");
    chooseMenu("PROJECT", "ACCESS LEVEL");  // the slot is taken: nothing opens
    EXPECT_EQ(popup(), rename.data());

    typeInto(rename->findChild<QLineEdit*>("popup_entry"), "Line A");
    QTest::mouseClick(rename->findChild<QPushButton*>("popup_button"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(rename.isNull());
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A");
    EXPECT_EQ(gui::FrameNavigationTree::tree->headerItem()->text(0), "Line A");
    EXPECT_EQ(status(), "Project renamed as Line A");
    EXPECT_TRUE(gui::Popups::FRAME_CHANGE_USER_CLOSED());

    chooseMenu("PROJECT", "ACCESS LEVEL");
    ASSERT_TRUE(popup());
    EXPECT_EQ(popup()->windowTitle(), "ACCESS LEVEL - LEVEL 5");
    EXPECT_EQ(popup()->findChild<QLineEdit*>("popup_entry")->echoMode(), QLineEdit::Password);
}

TEST_F(Popups, DoubleClickingAGeneratorDeletesIt) {
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "GENERATOR", "H"});
    // A script that belongs to G: deleting the generator has to remove this record too, not just
    // its ADD entry.
    add({"GENESCRIPTS", "G", "INITIALIZE", "x = 1"});
    openProject("P", 2);
    chooseMenu("PROJECT", "GENERATOR DELETE");
    QListWidget* list = nullptr;
    // This window is looked up by its title among the visible top-level windows, not through the
    // slot.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == "DELETE GENERATOR")
            list = w->findChild<QListWidget*>("generator_list");
    }
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    // The rectangle is in the coordinates of the viewport, which is also the widget that receives
    // an item view's mouse events. Row 0 is G, as the record of H that remains shows.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(records({"ADD", "GENERATOR"}), "[['ADD', 'GENERATOR', 'H']]");
    EXPECT_EQ(records({"GENESCRIPTS"}), "[]");
    EXPECT_EQ(status(), "GENERATOR DELETED");
}

TEST_F(Popups, AnAccessCodeChangesTheLevelAndTheMenus) {
    core::Configuration::setCode(1, "SECRET1");
    core::Configuration::setUser(1, "Engineer");
    add({"ADD", "MACHINE", "M1"});
    openProject("P", 5);
    // One attempt at a code, with the level and the status message expected after it.
    struct Case {
        const char* typed;
        int level;
        const char* status;
    };
    // The order counts: the refused code comes first, while the level is still 5, so that its row
    // shows the level left as it was.
    const Case cases[] = {
        {"wrong", 5, "ACCESS CODE NOT RECOGNISED\nCURRENT USER : LEVEL 5"},
        // Codes are normalised as names are: case and blanks do not matter.
        {" secret1 ", 1, "CURRENT USER : Engineer"},
    };
    for (const Case& c : cases) {
        chooseMenu("PROJECT", "ACCESS LEVEL");
        ASSERT_TRUE(popup());
        typeInto(popup()->findChild<QLineEdit*>("popup_entry"), c.typed);
        QTest::mouseClick(popup()->findChild<QPushButton*>("popup_button"), Qt::LeftButton);
        settle();
        EXPECT_EQ(Database::PASSWORD_ENABLE, c.level) << c.typed;
        EXPECT_EQ(status(), c.status) << c.typed;
    }
    EXPECT_TRUE(menus().contains("CONFIG GENERATORS")) << menus().join("|").toStdString();

    // Back to level 5 while a level-2 page shows: the level no longer offers
    // it, so the idle view takes its place and the menus shrink.
    core::Configuration::setCode(5, "PUBLIC");
    // Opened at level 1, which the loop above ended on, so that a page is showing when the level
    // changes.
    chooseMenu("ADD", "COMPONENT");
    chooseMenu("PROJECT", "ACCESS LEVEL");
    // The title names the current user where one is set for the level; at the start, with none
    // set, it read LEVEL 5.
    EXPECT_EQ(popup()->windowTitle(), "ACCESS LEVEL - Engineer");
    typeInto(popup()->findChild<QLineEdit*>("popup_entry"), "public");
    QTest::mouseClick(popup()->findChild<QPushButton*>("popup_button"), Qt::LeftButton);
    settle();
    EXPECT_EQ(Database::PASSWORD_ENABLE, 5);
    // An empty title means that the component page has gone.
    EXPECT_EQ(title(), "");
    EXPECT_EQ(menus(), (QStringList{"PROJECT", "ADD"}));
}

TEST_F(Popups, ClosingThePopUpFreesTheSlotAndChangesNothing) {
    openProject("P", 5);
    chooseMenu("PROJECT", "PROJECT NAME");
    ASSERT_TRUE(popup());
    typeInto(popup()->findChild<QLineEdit*>("popup_entry"), "Other");
    // Closed by the window itself, without the button, so the name typed must be dropped.
    popup()->close();
    settle();
    EXPECT_TRUE(gui::Popups::FRAME_CHANGE_USER_CLOSED());
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
}

TEST_F(Popups, APopUpStaysAboveTheWindowAndAnswersEnterAndEsc) {
    core::Configuration::setCode(2, "DESIGN");
    openProject("P", 5);
    chooseMenu("PROJECT", "PROJECT NAME");
    QPointer<QWidget> rename = popup();
    ASSERT_TRUE(rename);
    // A dialog window of the main window: it stays above it.
    EXPECT_EQ(rename->windowType(), Qt::Dialog);
    EXPECT_EQ(rename->parentWidget(), window_.get());
    // Not modal, so the main window and its menus stay usable while the pop-up is open; the next
    // steps depend on that.
    EXPECT_FALSE(rename->isModal());

    // Asked for again after it went out of sight, it comes back.
    rename->hide();
    // ACCESS LEVEL is chosen, yet the rename pop-up returns: it was only hidden and still holds
    // the slot.
    chooseMenu("PROJECT", "ACCESS LEVEL");
    EXPECT_EQ(popup(), rename.data());
    EXPECT_TRUE(rename->isVisible());

    // Enter presses UPDATE.
    typeInto(rename->findChild<QLineEdit*>("popup_entry"), "Line B");
    QTest::keyClick(rename->findChild<QLineEdit*>("popup_entry"), Qt::Key_Return);
    settle();
    EXPECT_TRUE(rename.isNull());
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line B");

    // Esc closes without changing anything.
    chooseMenu("PROJECT", "ACCESS LEVEL");
    QPointer<QWidget> level = popup();
    ASSERT_TRUE(level);
    // This is the valid code for level 2, so a level that stays 5 shows that Esc did not submit
    // the entry; a wrong code would prove nothing.
    typeInto(level->findChild<QLineEdit*>("popup_entry"), "design");
    QTest::keyClick(level->findChild<QLineEdit*>("popup_entry"), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(level.isNull());
    EXPECT_TRUE(gui::Popups::FRAME_CHANGE_USER_CLOSED());
    EXPECT_EQ(Database::PASSWORD_ENABLE, 5);
}
