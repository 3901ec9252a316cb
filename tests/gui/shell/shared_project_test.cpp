// The window with a project that other sessions share: the save that asks
// before replacing another session's work, the lock beside an open project,
// the plain copy older than its project file, and the undo history across a
// change of access level.
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/files/project_lock.h"
#include "core/store/undo_history.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/question_popup.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/popups.h"
#include "support/gui_fixture.h"

#include <QMenuBar>
#include <QSysInfo>

#include <gtest/gtest.h>

using core::Database;

namespace {

// Everything runs in one process: the other session is played by writing its project file or its
// lock straight to disk, so the window under test learns of it just as it would from a real
// colleague. The helpers reach the window through keys, clicks and the menu, and the tests then
// compare what is on screen, in the store and in the files.
class SharedProject : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        core::Configuration::setFileKey(QByteArray(32, 'k'));
        core::Configuration::setCode(0, "chief code");
        // changeLevel() types this code, and PASSWORD_ENABLE is expected to be 5 once it is
        // accepted.
        core::Configuration::setCode(5, "guest code");
        // The starting store has M1 as its one machine, so a second machine named THEIRS can have
        // come only from the other session's file. The generator OVERVIEW is there for the undo
        // test to delete.
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "SETTINGS", "VOLTAGE"});
        add({"ADD", "GENERATOR", "OVERVIEW"});
        add({"MACHINE SETTINGS", "M1", "VOLTAGE", "400"});
        openProject("P", 1);
        Database::editProjectName("P");
        // From here P_PROJECT.cvp and its plain copy P_DUMMY.cvp both exist, as the tests open one
        // or the other by name.
        Database::exportDatbase();  // both files, as level 1 writes them
    }

    // An empty name gives the project folder itself, which is how the copies are listed.
    QString file(const QString& name) const { return workspaceFile("CORVANE/PROJECTS/P/" + name); }

    // Returns with a question still on screen if the opening asked one, so a test has to answer it
    // before it looks at the opened project.
    void open(const QString& name) {
        gui::runCommand([&] { gui::FrameHeader::openProjectArgument(file(name)); });
        settle();
    }

    // The question on screen: its title, and a click on one of its answers.
    static QString question() {
        // With no question open the title is an empty string, so a comparison fails with a
        // readable message instead of following a null pointer.
        QWidget* q = gui::openQuestion();
        return q ? q->windowTitle() : QString();
    }
    // The caption must match in full. A failed ASSERT here leaves this helper but not the calling
    // test, which goes on with its next line.
    static void answer(const QString& caption) {
        QWidget* q = gui::openQuestion();
        ASSERT_TRUE(q) << "no question for " << caption.toStdString() << "; status "
                       << status().toStdString();
        for (QPushButton* b : q->findChildren<QPushButton*>()) {
            if (b->text() == caption) {
                // The loop stops at the click, since an answer can close the question and take the
                // other buttons in the list with it.
                QTest::mouseClick(b, Qt::LeftButton);
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no answer " << caption.toStdString();
    }
    static QStringList answers() {
        QStringList out;
        if (QWidget* q = gui::openQuestion()) {
            for (QPushButton* b : q->findChildren<QPushButton*>())
                out.push_back(b->text());
        }
        return out;
    }

    // The window is activated first because a shortcut fires only in the active window, and a
    // question or the changes view may have taken that place.
    void press(int key, Qt::KeyboardModifiers modifiers) {
        window_->activateWindow();
        settle();
        QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }

    void changeLevel(const QString& code) {
        chooseMenu("PROJECT", "ACCESS LEVEL");
        QWidget* popup = gui::Popups::FRAME_CHANGE_USER_ROOT;
        ASSERT_TRUE(popup);
        typeInto(popup->findChild<QLineEdit*>(), code);
        QTest::keyClick(popup->findChild<QLineEdit*>(), Qt::Key_Return);
        settle();
    }

    // Takes the first menu of the bar, which is PROJECT. Captions are trimmed because contains()
    // on the list compares whole entries.
    QStringList projectMenu() const {
        QStringList out;
        for (QAction* a : window_->menuBar()->actions()[0]->menu()->actions())
            out.push_back(a->isSeparator() ? "-" : a->text().trimmed());
        return out;
    }

    // Another session's save: the store with one machine more.
    void anotherSessionSaves() {
        // Written by hand and put past the application's own save, so nothing in this process
        // records it. It also lacks the settings and the generator of SetUp, so it differs from
        // the open project by more than THEIRS.
        const QByteArray literal =
            "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
            "'FILE_NAME', 'P']], 'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'MACHINE', "
            "'THEIRS']]}";
        QFile f(file("P_PROJECT.cvp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(core::Generator::encodeBytes(literal));
    }

    // A file that cannot be opened reads as empty, so a check for its first words fails rather
    // than crashes.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

TEST_F(SharedProject, ASaveOverAnotherSessionsWorkAsksFirst) {
    Database::PASSWORD_ENABLE = 2;
    open("P_PROJECT.cvp");
    // This has to follow the opening: written earlier, their version would be the one opened, and
    // the save would have nothing to ask about.
    anotherSessionSaves();
    const QByteArray theirs = readAll(file("P_PROJECT.cvp"));
    press(Qt::Key_S, Qt::ControlModifier);
    // The extra output tells a missing question from a key press that went to another window.
    EXPECT_EQ(question(), "THE PROJECT FILE CHANGED SINCE IT WAS OPENED")
        << status().toStdString() << " active "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                         : "none")
        << " menu " << projectMenu().join('|').toStdString();
    EXPECT_EQ(answers().join('|'), "SHOW CHANGES|SAVE A COPY|OVERWRITE|CANCEL");
    EXPECT_TRUE(gui::openQuestion()
                    ->findChild<QLabel*>("question_text")
                    ->text()
                    .contains("it was written by another session since this one opened it"));

    // What the save would change in their file, and the question again.
    answer("SHOW CHANGES");
    QWidget* changes = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The view is a window of its own, not a child of the main one, so it is looked for among
        // the top-level widgets by object name, and a hidden one does not count.
        if (w->objectName() == "save_changes_view" && w->isVisible())
            changes = w;
    }
    ASSERT_TRUE(changes);
    const QString shown = changes->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(shown.contains("THEIRS")) << shown.toStdString();
    EXPECT_EQ(question(), "THE PROJECT FILE CHANGED SINCE IT WAS OPENED");

    answer("CANCEL");
    EXPECT_EQ(status(), "NOT SAVED");
    // Compared byte by byte, so even a rewrite with the same records in another form would show.
    EXPECT_EQ(readAll(file("P_PROJECT.cvp")), theirs);

    // Neither looking at the changes nor cancelling accepts their version, so the same question
    // has to come back.
    press(Qt::Key_S, Qt::ControlModifier);
    answer("SAVE A COPY");
    const QStringList copies = QDir(file("")).entryList({"P_PROJECT_COPY_*.cvp"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(status().startsWith("PROJECT COPY SAVED: ")) << status().toStdString();
    EXPECT_EQ(readAll(file("P_PROJECT.cvp")), theirs) << "a copy leaves their file";

    press(Qt::Key_S, Qt::ControlModifier);
    // The copy did not settle the matter either: this answer exists only if the third save asked
    // again.
    answer("OVERWRITE");
    EXPECT_NE(readAll(file("P_PROJECT.cvp")), theirs);
    EXPECT_FALSE(gui::openQuestion());
    // Saved over it, the next save is this session's own again.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(gui::openQuestion());
    EXPECT_TRUE(status().startsWith("FILE GENERATED: ")) << status().toStdString();
}

// Goes through the life of a lock: written on opening, removed on closing, and then, with a
// colleague's lock in its place, left alone by both ways of opening the project.
TEST_F(SharedProject, TheWindowHoldsALockWhileTheProjectIsOpenAndAsksAboutAnothers) {
    Database::PASSWORD_ENABLE = 2;
    const QString lock = file(".~lock.P_PROJECT.cvp#");
    open("P_PROJECT.cvp");
    ASSERT_TRUE(QFileInfo::exists(lock));
    // The third field of the lock is the process number. If it is missing, value(2) is empty and
    // converts to 0, which is not this process.
    EXPECT_EQ(QString::fromUtf8(readAll(lock)).split(',').value(2).toLongLong(),
              QCoreApplication::applicationPid());
    window_->close();
    settle();
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the lock goes with the window";

    // Another live session's lock: asked, and read-only refuses saves.
    window_->show();
    {
        // The inner block closes the file, so the whole line is on disk before the project is
        // opened. It names this machine and process 1, which on a Unix system runs as long as the
        // system does.
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("colleague," + QSysInfo::machineHostName().toUtf8() + ",1,2026-12-18T09:45:00\n");
    }
    open("P_PROJECT.cvp");
    EXPECT_EQ(question(), "THE PROJECT IS OPEN IN ANOTHER SESSION");
    EXPECT_EQ(answers().join('|'), "OPEN READ-ONLY|OPEN ANYWAY|CANCEL");
    // The question rewrites the lock's fields: the T between date and time becomes a space and the
    // seconds go, so 09:45:00 reads 09:45.
    EXPECT_TRUE(gui::openQuestion()
                    ->findChild<QLabel*>("question_text")
                    ->text()
                    .contains("colleague ON " + QSysInfo::machineHostName() +
                              " (PROCESS 1) SINCE 2026-12-18 09:45"));
    answer("OPEN READ-ONLY");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
    EXPECT_TRUE(status().startsWith("OPENED READ-ONLY: colleague ON ")) << status().toStdString();
    // Read after the opening, so the comparison covers just the refused save.
    const QByteArray before = readAll(file("P_PROJECT.cvp"));
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(status().startsWith("PROJECT OPENED READ-ONLY - NOT SAVED"))
        << status().toStdString();
    EXPECT_EQ(readAll(file("P_PROJECT.cvp")), before);
    EXPECT_TRUE(readAll(lock).startsWith("colleague,")) << "their lock stays theirs";

    // Anyway: the save goes through, their lock stays.
    open("P_PROJECT.cvp");
    // Reopening asks again because the colleague's lock is still there, and this answer also ends
    // the read-only state: the same key that was refused above now writes the file.
    answer("OPEN ANYWAY");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(gui::openQuestion());
    EXPECT_TRUE(status().startsWith("FILE GENERATED: ")) << status().toStdString();
    EXPECT_TRUE(readAll(lock).startsWith("colleague,"));
}

// SetUp wrote both files together, so rewriting the project file alone is what makes the plain
// copy the older one.
TEST_F(SharedProject, AtLevelZeroAnOlderPlainCopyOffersTheProjectFile) {
    // A level-4 session saved the project file with a machine more.
    anotherSessionSaves();
    Database::PASSWORD_ENABLE = 0;
    open("P_DUMMY.cvp");
    EXPECT_EQ(question(), "THE PROJECT FILE IS NEWER THAN THIS PLAIN COPY");
    EXPECT_EQ(answers().join('|'), "OPEN THE PROJECT FILE|OPEN THIS COPY|CANCEL");
    answer("OPEN THE PROJECT FILE");
    // THEIRS in the store shows that the project file was loaded, though the plain copy was the
    // one asked for.
    EXPECT_EQ(records({"ADD", "MACHINE"}),
              "[['ADD', 'MACHINE', 'M1'], ['ADD', 'MACHINE', 'THEIRS']]");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(gui::openQuestion());
    // The save at level 0 brings the plain copy up to date as well, and its records can be
    // searched as text.
    EXPECT_TRUE(readAll(file("P_DUMMY.cvp")).contains("THEIRS"));
}

// A step made at one level is never undone or redone at another: level 0
// deletes a generator, level 5 may not, so its history starts empty.
TEST_F(SharedProject, AChangeOfAccessLevelEndsTheUndoHistory) {
    Database::PASSWORD_ENABLE = 0;
    open("P_DUMMY.cvp");
    // The name given to runCommand becomes the name of the step, which the history and the menu
    // entry both show.
    gui::runCommand("GENERATOR DELETE",
                    [] { Database::deleteGeneratorNamed(QStringLiteral("OVERVIEW")); });
    settle();
    ASSERT_EQ(core::UndoHistory::undoName(), "GENERATOR DELETE");
    ASSERT_TRUE(projectMenu().contains("UNDO GENERATOR DELETE"));
    // Taken after the deletion, so a restored generator would show as a difference.
    const std::string deleted = records({"ADD", "GENERATOR"});

    changeLevel("guest code");
    EXPECT_EQ(Database::PASSWORD_ENABLE, 5);
    EXPECT_FALSE(projectMenu().contains("UNDO GENERATOR DELETE"))
        << projectMenu().join('|').toStdString();
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(records({"ADD", "GENERATOR"}), deleted);
    // Still unsaved: the history's end is not the saved state.
    EXPECT_TRUE(Database::hasUnsavedChanges());
}
