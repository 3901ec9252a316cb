/*
 * Checks the menu bar from its contents to its use by mouse, keyboard and shortcut. What the bar
 * offers depends on the access level, the open project and the stored records, so each test sets
 * these first, lets the bar follow, and then compares labels or runs an entry. Results are read
 * from the page title, the status line and the files in the workspace. Tests that save a project
 * first set a file key, because saving without one is refused.
 */
#include "gui/shell/frame_header.h"
#include "core/files/configuration.h"
#include "core/store/database.h"
#include "gui/shell/menu_bar.h"
#include "gui/shell/navigation_tree.h"
#include "support/gui_fixture.h"

#include <QFile>
#include <QMenuBar>
#include <QSet>

#include <gtest/gtest.h>

using core::Database;

namespace {

class MenuBar : public GuiFixture {
  protected:
    // "MENU: entry|entry" per menu of the bar, entries trimmed.
    QStringList menus() const {
        // A separator has no useful text, so it is written as "-"; this lets one string comparison
        // cover grouping as well as names and order.
        QStringList out;
        for (QAction* a : window_->menuBar()->actions()) {
            QStringList entries;
            for (QAction* e : a->menu()->actions())
                entries.push_back(e->isSeparator() ? "-" : e->text().trimmed());
            out.push_back(a->text() + ": " + entries.join("|"));
        }
        return out;
    }
};

}  // namespace

TEST_F(MenuBar, MenusFollowLevelAndProject) {
    // An installation with settings (without, PROJECT also offers to make
    // them: first_start_test).
    core::Configuration::init();
    core::Configuration::setCode(0, "chief");
    // These records feed the menus that list stored names: PUMP appears under CONFIG EDITS, and G
    // follows ALL under GENERATE MACHINE FILES.
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    struct Case {
        int level;
        bool open;
        QStringList menus;
    };
    // Shared by the open cases at levels 2 and 1, which differ at the end of this menu: only level
    // 1 adds GENERATOR EXPORT.
    const QString project4 =
        "PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT SAVE|PROJECT OPEN|PROJECT INFO|-|MANIFEST "
        "EXPORT|MANIFEST IMPORT";
    // A lower number means more rights. With no project open, level 5 can only open one, while
    // level 4 is also offered NEW PROJECT and PROJECT NAME; level 0 gets further menus even then.
    const Case cases[] = {
        {5, false, {"PROJECT: ACCESS LEVEL|-|PROJECT OPEN"}},
        {4, false, {"PROJECT: ACCESS LEVEL|-|NEW PROJECT|PROJECT NAME|PROJECT OPEN"}},
        {5,
         true,
         {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT SAVE|PROJECT OPEN|PROJECT INFO",
          "ADD: MACHINE", "GENERATE MACHINE FILES: ALL|G"}},
        {2,
         true,
         {project4 + "|-|ENGINE EXPORT|ENGINE IMPORT|-|GENERATOR IMPORT|GENERATOR DELETE",
          "ADD: SETTINGS|MACHINE|COMPONENT|DATA", "MACHINE SETTINGS: MODIFY",
          "GENERATE MACHINE FILES: ALL|G", "CHECK: FINDINGS"}},
        {1,
         true,
         {project4 +
              "|-|ENGINE EXPORT|ENGINE IMPORT|-|GENERATOR IMPORT|GENERATOR DELETE|GENERATOR EXPORT",
          "ADD: SETTINGS|MACHINE|COMPONENT|DATA|GENERATOR", "MACHINE SETTINGS: MODIFY",
          "MAPPING: DATA TABLE", "GENERATE MACHINE FILES: ALL|G", "CONFIG GENERATORS: MODIFY",
          "CHECK: FINDINGS|RULES"}},
        {0,
         false,
         {"PROJECT: ACCESS LEVEL|-|NEW PROJECT|PROJECT NAME|PROJECT OPEN", "FRAME COLORS: A|B|C|D",
          "MAPPING: ALL|DATA TABLE|DATA EDITS|CHILDS|AI", "CONFIG EDITS: PUMP"}},
    };
    // Level and project name are shared static state, and an empty name means no project. They are
    // set directly here, so the bar has to be rebuilt by UpdateFrame before it is read.
    for (const Case& c : cases) {
        Database::PASSWORD_ENABLE = c.level;
        Database::PROJECT_FILE_NAME = c.open ? "P" : "";
        gui::FrameHeader::UpdateFrame();
        EXPECT_EQ(menus().join("\n").toStdString(), c.menus.join("\n").toStdString()) << c.level;
    }
    // Labels are padded to 12 characters; longer ones stay whole.
    EXPECT_EQ(gui::FrameHeader::padded("A"), "A           ");
    // At 16 characters this label is already past the 12, so it must come back neither cut nor
    // extended.
    EXPECT_EQ(gui::FrameHeader::padded("GENERATOR EXPORT"), "GENERATOR EXPORT");
}

TEST_F(MenuBar, EntriesRunTheirCommandsAndAFailureOnlyReportsInTheStatusLine) {
    add({"ADD", "MACHINE", "M1"});
    openProject("P", 2);
    chooseMenu("ADD", "MACHINE");
    EXPECT_EQ(title(), "MACHINE");

    // The first save runs without a file key: it must leave no file behind and keep the MACHINE
    // page on show, with only the status line changing.
    const QString saved = workspaceFile("CORVANE/PROJECTS/P/P_PROJECT.cvp");
    chooseMenu("PROJECT", "PROJECT SAVE");
    EXPECT_EQ(status(),
              "NO FILE KEY CONFIGURED - RUN: corvane-batch config init (or config set-key)");
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(title(), "MACHINE");

    // With a 32-byte key in place the same menu entry now writes the file, which shows that the
    // missing key was the sole obstacle.
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    chooseMenu("PROJECT", "PROJECT SAVE");
    EXPECT_TRUE(QFile::exists(saved));
}

TEST_F(MenuBar, AProjectFileArgumentOpensAsProjectOpenDoesAndSaysWhenItCannot) {
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    add({"CONFIGURATION", "FILE_NAME", "P"});
    add({"ADD", "MACHINE", "M1"});
    openProject("P", 5);
    Database::exportDatbase();
    const QString saved = workspaceFile("CORVANE/PROJECTS/P/P_PROJECT.cvp");
    ASSERT_TRUE(QFile::exists(saved));
    // Memory is emptied and the project closed after the export, so the name and tree heading seen
    // later can only come from the file.
    core::Database::list_of_tags = core::Value::makeDict();
    openProject("", 5);
    auto treeHeading = [] { return gui::FrameNavigationTree::tree->headerItem()->text(0); };
    // The heading must be empty beforehand, or finding "P" there after opening would prove
    // nothing.
    ASSERT_EQ(treeHeading(), "");

    // As the window runs it at start-up, behind the command guard.
    auto openArgument = [](const QString& file) {
        gui::runCommand([&file] { gui::FrameHeader::openProjectArgument(file); });
        settle();
    };
    openArgument(saved);
    EXPECT_EQ(status(), "Project - Succesfully Opened");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
    EXPECT_EQ(treeHeading(), "P");
    // PROJECT SAVE is offered only while a project is open, so its presence shows that the menu
    // bar was refreshed along with the tree.
    EXPECT_TRUE(menus().front().contains("PROJECT SAVE"));

    // A file that is not there says so; the open project stays.
    const QString missing = workspaceFile("nowhere/P_PROJECT.cvp");
    openArgument(missing);
    EXPECT_EQ(status(), "FILE NOT OPENED: " + missing);
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");

    // A damaged file gets PROJECT OPEN's own message.
    const QString damaged = workspaceFile("damaged.cvp");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a project\n");
    // Closing flushes the text to disk, so the open attempt reads the damaged content and not an
    // empty file.
    file.close();
    openArgument(damaged);
    EXPECT_EQ(status(), "Error opening project");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
    EXPECT_EQ(treeHeading(), "P");
}

TEST_F(MenuBar, ANarrowWindowWrapsTheMenusAndHidesNone) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    add({"CONFIG GENERATORS", "G", "MACHINE"});
    openProject("P", 0);
    auto* bar = qobject_cast<gui::WrappingMenuBar*>(window_->menuBar());
    // The cast gives null for any other kind of menu bar; stopping here avoids using that null
    // below.
    ASSERT_TRUE(bar);
    const QStringList all{"PROJECT",
                          "FRAME COLORS",
                          "ADD",
                          "MACHINE SETTINGS",
                          "MAPPING",
                          "CONFIG EDITS",
                          "GENERATE MACHINE FILES",
                          "CONFIG GENERATORS",
                          "CHECK"};
    // The widest size must hold all titles in one row, while 900 and 500 must wrap them.
    for (const int width : {1600, 900, 500}) {
        window_->resize(width, 700);
        settle();
        QStringList shown;
        QSet<int> rows;
        for (QAction* a : bar->actions()) {
            // A title counts as shown only if its whole rectangle lies inside the bar, so one that
            // is partly cut off is missing from the list and fails the comparison.
            const QRect r = bar->titleRect(a);
            if (!r.isEmpty() && bar->rect().contains(r))
                shown.push_back(a->text());
            // Titles in one row share the same top edge, so the number of distinct tops is the
            // number of rows.
            rows.insert(r.top());
        }
        EXPECT_EQ(shown, all) << width;
        EXPECT_EQ(rows.size() > 1, width < 1600) << width;
        // The page stays below the bar, however many rows it has.
        EXPECT_GE(window_->centralWidget()->y(), bar->geometry().bottom()) << width;
    }
}

TEST_F(MenuBar, AltAndTheArrowsReachEveryMenuAndItsEntries) {
    add({"ADD", "GENERATOR", "G"});
    openProject("P", 1);
    auto* bar = qobject_cast<gui::WrappingMenuBar*>(window_->menuBar());
    ASSERT_TRUE(bar);
    window_->activateWindow();
    // The keyboard starts in the tree, so the test shows that Alt takes it from another control.
    gui::FrameNavigationTree::tree->setFocus();
    auto key = [this](int k) {
        // An open menu is a pop-up that takes the keys, so it is the target while it exists;
        // otherwise the key goes to the window's focused control.
        QWidget* target = QApplication::activePopupWidget();
        if (!target)
            target = window_->focusWidget();
        QTest::keyClick(target, static_cast<Qt::Key>(k));
        settle();
    };
    auto lit = [bar] { return bar->litTitle() ? bar->litTitle()->text() : QString(); };

    key(Qt::Key_Alt);  // pressed and released alone
    EXPECT_EQ(lit(), "PROJECT");
    const QList<QAction*> titles = bar->actions();
    // Starting on the first title, size - 1 presses end on the last one; the next press has to
    // wrap round.
    for (qsizetype i = 1; i < titles.size(); ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(lit(), "CHECK");
    key(Qt::Key_Right);
    EXPECT_EQ(lit(), "PROJECT");  // round again
    key(Qt::Key_Left);
    EXPECT_EQ(lit(), "CHECK");

    // Down opens the lit menu at its first entry; Left and Right move to the
    // neighbouring menus; Enter runs the entry.
    key(Qt::Key_Down);
    ASSERT_EQ(bar->openMenu(), titles.last()->menu());
    key(Qt::Key_Left);
    ASSERT_TRUE(bar->openMenu());
    EXPECT_EQ(bar->openMenu(), titles[titles.size() - 2]->menu());
    key(Qt::Key_Right);
    ASSERT_EQ(bar->openMenu(), titles.last()->menu());
    // Coming back by Right must also select the first entry. At level 1 CHECK holds FINDINGS and
    // RULES, so Enter then runs FINDINGS.
    EXPECT_EQ(bar->openMenu()->activeAction()->text().trimmed(), "FINDINGS");
    key(Qt::Key_Return);
    EXPECT_EQ(title(), "CHECK > FINDINGS");
    // Running an entry must close the menu and unlight its title, or later keys would still go to
    // the bar.
    EXPECT_FALSE(bar->openMenu());
    EXPECT_EQ(lit(), "");

    // Esc in the bar gives the keyboard back; F10 takes it too.
    key(Qt::Key_F10);
    EXPECT_EQ(lit(), "PROJECT");
    key(Qt::Key_Escape);
    EXPECT_EQ(lit(), "");
    EXPECT_FALSE(bar->hasFocus());
}

TEST_F(MenuBar, CtrlSSavesAndCtrlOOpensWhereTheMenuOffersThem) {
    auto shortcutOf = [this](const QString& entry) {
        // Index 0 is the PROJECT menu. An entry that is not offered gives an empty sequence, just
        // like an entry without a shortcut.
        for (QAction* a : window_->menuBar()->actions()[0]->menu()->actions()) {
            if (a->text().trimmed() == entry)
                return a->shortcut();
        }
        return QKeySequence();
    };
    // No project: nothing to save, but PROJECT OPEN answers Ctrl+O.
    EXPECT_EQ(shortcutOf("PROJECT OPEN"), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(shortcutOf("PROJECT SAVE"), QKeySequence());

    // The key has to be set before Ctrl+S, since the save would otherwise be refused and no file
    // would appear.
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    openProject("P", 2);
    EXPECT_EQ(shortcutOf("PROJECT SAVE"), QKeySequence(QKeySequence::Save));
    // Shortcuts act only in the active window, so it is activated and settled before the key is
    // sent.
    window_->activateWindow();
    settle();
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(QFile::exists(workspaceFile("CORVANE/PROJECTS/P/P_PROJECT.cvp")));
}
