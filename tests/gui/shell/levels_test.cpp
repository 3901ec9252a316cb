// The window's doors against the table of levels: every menu entry and tree
// root the table names is offered at its level and not at the level above.
#include "core/store/levels.h"
#include "core/files/configuration.h"
#include "core/model/database_config.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/navigation_tree.h"
#include "support/gui_fixture.h"

#include <QMenuBar>

#include <gtest/gtest.h>

using core::Database;

namespace {

class Levels : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"ADD", "GENERATOR", "SHEET"});
        add({"ADD", "GENERATOR", "OVERVIEW"});
        // A generator of each type, and a member open to edits: every menu
        // and tree root has something to offer.
        add({"CONFIG GENERATORS", "OVERVIEW", "PROJECT"});
        add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
    }

    void atLevel(int level, bool open) {
        Database::PASSWORD_ENABLE = level;
        Database::PROJECT_FILE_NAME = open ? QStringLiteral("P") : QString();
        core::FrameDatabaseConfig::cleanConfigurationVisualization();
        gui::FrameHeader::UpdateFrame();
        gui::FrameNavigationTree::UpdateFrame();
        settle();
    }

    // Whether the window offers the door: a menu's entry ("A > B"), a menu
    // or tree root ("A"), or a tree row ("A > B > C", "*" for PUMP).
    bool offered(const QString& door) const {
        QStringList path = door.split(" > ");
        path.replaceInStrings("*", "PUMP");
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() != path.front() || !top->menu())
                continue;
            if (path.size() == 1)
                return true;
            for (QAction* a : top->menu()->actions()) {
                if (!a->isSeparator() && a->text().trimmed() == path[1])
                    return true;
            }
        }
        return treeItem(path) != nullptr;
    }
};

}  // namespace

TEST_F(Levels, EveryMenuEntryAndTreeRootOpensAtItsLevelOnly) {
    int walked = 0;
    for (const core::OperationLevel& row : core::OPERATION_LEVELS) {
        if (!*row.menu)
            continue;
        SCOPED_TRACE(std::string(row.name) + " at level " + std::to_string(row.level));
        ++walked;
        // Naming a project is the one door for when none is open.
        const bool open = std::string_view(row.name) != "PROJECT_NAME_WITHOUT_PROJECT";
        atLevel(row.level, open);
        EXPECT_TRUE(offered(row.menu)) << row.menu;
        if (row.level < 5) {
            atLevel(row.level + 1, open);
            EXPECT_FALSE(offered(row.menu)) << row.menu;
        }
    }
    EXPECT_GT(walked, 0);
}
