#pragma once

#include "gui/shell/frame_header.h"
#include "gui/shell/popups.h"
#include "support/gui_fixture.h"

#include <QDirIterator>

// The window on a copy of the demonstration workspace at an access level,
// and every page that level offers, reached as a user reaches it.
class DemoFixture : public GuiFixture {
  protected:
    static constexpr const char* kDemoCodes[] = {"demo admin",   "demo engineer", "demo designer",
                                                 "demo planner", "demo viewer",   "demo guest"};

    static void copyFolder(const QString& from, const QString& to) {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(file, target);
        }
    }

    // The demonstration workspace at an access level, its project open as
    // PROJECT OPEN opens it: the plain copy at level 0, the project file at
    // the others. `onAccessPopup` sees the access-level pop-up before the
    // code is typed.
    void openDemo(int level, const QSize& window,
                  const std::function<void(QWidget*)>& onAccessPopup = {}) {
        copyFolder(QStringLiteral(CORVANE_SOURCE_DIR "/examples/demo"), dir_.path());
        qputenv("CORVANE_CONFIG", dir_.filePath("corvane-demo.ini").toUtf8());
        window_->resize(window);
        settle();
        chooseMenu("PROJECT", "ACCESS LEVEL");
        QWidget* popup = gui::Popups::FRAME_CHANGE_USER_ROOT;
        ASSERT_TRUE(popup);
        if (onAccessPopup)
            onAccessPopup(popup);
        auto* entry = popup->findChild<QLineEdit*>("popup_entry");
        typeInto(entry, kDemoCodes[level]);
        QTest::keyClick(entry, Qt::Key_Return);
        settle();
        ASSERT_EQ(core::Database::PASSWORD_ENABLE, level);
        core::Database::openProjectFile(
            workspaceFile(level == 0 ? "CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp"
                                     : "CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp"));
        settle();
        ASSERT_EQ(core::Database::PROJECT_FILE_NAME, "DEMO");
    }

    // Every page the level offers: the page menus' entries, GENERATOR
    // EXPORT of the PROJECT menu, and the tree's leaves, each once.
    static QList<gui::PagePath> offeredPages() {
        QList<gui::PagePath> pages = gui::FrameHeader::MethodGetHeaderConfig();
        if (core::Database::PASSWORD_ENABLE <= 1)
            pages.push_back({core::records::PAGE_GENERATORS_EXPORT});
        for (const gui::PagePath& path : gui::FrameNavigationTree::MethodGetNavigationConfig()) {
            if (!pages.contains(path))
                pages.push_back(path);
        }
        return pages;
    }

    // Shows a page the way a user does: its menu entry, the PROJECT menu's
    // GENERATOR EXPORT, or a double click on its tree leaf.
    void visit(const gui::PagePath& path) {
        if (path.size() == 1) {
            chooseMenu("PROJECT", "GENERATOR EXPORT");
        } else if (path.size() == 2) {
            chooseMenu(path[0], path[1]);
        } else {
            doubleClickTree(path);
        }
    }
};
