/*
 * Checks the menu bar of the main window: which menus and entries show for an access level with or
 * without an open project, what choosing an entry does, and how a project file passed as an
 * argument is opened. Level and project name are statics on Database, so the table test sets them
 * directly and then asks the header to rebuild. The other tests go through the fixture's
 * openProject and chooseMenu. Outcomes are read back as plain text from the menus, status line,
 * page title and tree heading.
 */
#include "shell/frame_header.h"
#include "database/configuration.h"
#include "database/database.h"
#include "shell/navigation_tree.h"
#include "support/gui_fixture.h"

#include <QFile>
#include <QMenuBar>

#include <gtest/gtest.h>

using core::Database;

namespace {

class MenuBar : public GuiFixture {
  protected:
    // "MENU: entry|entry" per menu of the bar, entries trimmed.
    QStringList menus() const {
        QStringList out;
        for (QAction* a : window_->menuBar()->actions()) {
            QStringList entries;
            // Trimming removes the padding that the header puts on its labels. The menu pointer is
            // used unchecked, so an action placed directly on the bar without a menu would crash
            // here.
            for (QAction* e : a->menu()->actions())
                entries.push_back(e->isSeparator() ? "-" : e->text().trimmed());
            out.push_back(a->text() + ": " + entries.join("|"));
        }
        return out;
    }
};

}  // namespace

TEST_F(MenuBar, MenusFollowLevelAndProject) {
    // These two records feed entries that depend on data: PUMP shows up under CONFIG EDITS and G
    // under GENERATE MACHINE FILES.
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    struct Case {
        int level;
        bool open;
        QStringList menus;
    };
    // Shared start of the PROJECT menu in the level 2 and level 1 rows; each row appends its own
    // further entries.
    const QString project4 =
        "PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT SAVE|PROJECT OPEN|PROJECT INFO|-|MANIFEST "
        "EXPORT|MANIFEST IMPORT";
    // A lower number allows more: with a project open, level 5 may add just machines, while level
    // 1 also gets GENERATOR EXPORT and CONFIG GENERATORS. The rows without a project lack PROJECT
    // SAVE and PROJECT INFO.
    const Case cases[] = {
        {5, false, {"PROJECT: ACCESS LEVEL|-|PROJECT OPEN"}},
        {4, false, {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT OPEN"}},
        {5,
         true,
         {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT SAVE|PROJECT OPEN|PROJECT INFO",
          "ADD: MACHINE", "GENERATE MACHINE FILES: ALL|G"}},
        {2,
         true,
         {project4 + "|-|ENGINE EXPORT|ENGINE IMPORT|-|GENERATOR IMPORT|GENERATOR DELETE",
          "ADD: SETTINGS|MACHINE|COMPONENT|DATA", "MACHINE SETTINGS: MODIFY",
          "GENERATE MACHINE FILES: ALL|G"}},
        {1,
         true,
         {project4 +
              "|-|ENGINE EXPORT|ENGINE IMPORT|-|GENERATOR IMPORT|GENERATOR DELETE|GENERATOR EXPORT",
          "ADD: SETTINGS|MACHINE|COMPONENT|DATA|GENERATOR", "MACHINE SETTINGS: MODIFY",
          "MAPPING: DATA TABLE", "GENERATE MACHINE FILES: ALL|G", "CONFIG GENERATORS: MODIFY"}},
        {0,
         false,
         {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT OPEN", "FRAME COLORS: A|B|C|D",
          "MAPPING: ALL|DATA TABLE|DATA EDITS|CHILDS|AI", "CONFIG EDITS: PUMP"}},
    };
    for (const Case& c : cases) {
        // Both statics have to be set before UpdateFrame, which builds the menus from them.
        Database::PASSWORD_ENABLE = c.level;
        Database::PROJECT_FILE_NAME = c.open ? "P" : "";
        gui::FrameHeader::UpdateFrame();
        // Joining into one string makes a mismatch readable in the test output, and the streamed
        // level tells which row failed.
        EXPECT_EQ(menus().join("\n").toStdString(), c.menus.join("\n").toStdString()) << c.level;
    }
    // Labels are padded to 12 characters; longer ones stay whole.
    EXPECT_EQ(gui::FrameHeader::padded("A"), "A           ");
    // This label has 16 characters, past the width of 12, so it must come back neither cut nor
    // padded.
    EXPECT_EQ(gui::FrameHeader::padded("GENERATOR EXPORT"), "GENERATOR EXPORT");
}

TEST_F(MenuBar, EntriesRunTheirCommandsAndAFailureOnlyReportsInTheStatusLine) {
    add({"ADD", "MACHINE", "M1"});
    openProject("P", 2);
    chooseMenu("ADD", "MACHINE");
    EXPECT_EQ(title(), "MACHINE");

    const QString saved = workspaceFile("CORVANE/PROJECTS/P/P_PROJECT.cvp");
    chooseMenu("PROJECT", "PROJECT SAVE");
    // No file key is set yet, so the save is refused: the reason goes to the status line, no file
    // appears, and the machine page stays open.
    EXPECT_EQ(status(),
              "NO FILE KEY CONFIGURED - RUN: corvane-batch config init (or config set-key)");
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(title(), "MACHINE");

    // With a key of 32 bytes in place, the same menu entry now writes the file.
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
    // Records and project name are both emptied after the export, so whatever appears later must
    // have come from the saved file.
    core::Database::list_of_tags = core::Value::makeDict();
    openProject("", 5);
    // Reads the static tree pointer at the time of the call, so the lambda can be reused after the
    // tree has been rebuilt.
    auto treeHeading = [] { return gui::FrameNavigationTree::tree->headerItem()->text(0); };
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
    // PROJECT SAVE is offered just while a project is open, so its presence shows that the menu
    // bar was refreshed as well.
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
    // Closing flushes the text to disk before the file is opened as a project.
    file.close();
    openArgument(damaged);
    // Unlike the absent file, this one can be found but not read as a project. The failure must
    // leave the project name and the tree heading as they were.
    EXPECT_EQ(status(), "Error opening project");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
    EXPECT_EQ(treeHeading(), "P");
}
