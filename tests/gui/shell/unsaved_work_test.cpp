// Nothing is lost without a question: the title's " *" says exactly when
// something would be, closing asks "SAVE BEFORE CLOSING", and a script typed
// but not saved is asked about before any way of leaving its page loses it.
#include "core/files/configuration.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"
#include "gui/shell/popups.h"
#include "support/gui_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using core::Database;

namespace {

class UnsavedWork : public GuiFixture {
  protected:
    static QWidget* question() { return gui::openQuestion(); }

    static QList<QPushButton*> answerButtons() {
        return question() ? question()->findChildren<QPushButton*>("question_button")
                          : QList<QPushButton*>();
    }
    static QStringList answers() {
        QStringList out;
        for (QPushButton* b : answerButtons())
            out.push_back(b->text());
        return out;
    }
    // Clicks an answer with the mouse.
    static void answer(const QString& caption) {
        for (QPushButton* b : answerButtons()) {
            if (b->text() == caption) {
                click(b);
                return;
            }
        }
        ADD_FAILURE() << "no answer " << caption.toStdString() << " in "
                      << answers().join("|").toStdString();
    }
    // Closes the question with its close button (the window manager's) or Esc.
    static void dismiss(bool byEscape) {
        if (byEscape)
            QTest::keyClick(question(), Qt::Key_Escape);
        else
            question()->close();
        settle();
    }

    // A close request as the title bar's close button makes it; true when
    // the window closed.
    bool requestClose() {
        const bool closed = window_->close();
        settle();
        return closed;
    }
    static bool starred() { return gui::MasterFrame::root->windowTitle().endsWith(" *"); }

    void changeAccessCode(const QString& code) {
        chooseMenu("PROJECT", "ACCESS LEVEL");
        QWidget* popup = gui::Popups::FRAME_CHANGE_USER_ROOT;
        ASSERT_TRUE(popup);
        typeInto(popup->findChild<QLineEdit*>("popup_entry"), code);
        QTest::mouseClick(popup->findChild<QPushButton*>("popup_button"), Qt::LeftButton);
        settle();
    }

    // A fresh program in the same workspace.
    void restart() {
        window_.reset();
        settle();
        gui::resetGuiState();
        core::Generator::WORKSPACE_DIR = dir_.path();
        window_ = std::make_unique<gui::MasterFrame>();
        window_->resize(1600, 1000);
        window_->show();
        settle();
    }

    // An open project, saved, then changed as a user changes it: a
    // machine setting typed and set.
    void unsavedProject(const QString& name) {
        core::Configuration::setFileKey(QByteArray(32, 'k'));
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "SETTINGS", "VOLTAGE"});
        openProject(name, 3);
        Database::markSaved();
        gui::MasterFrame::UpdateTitle();
        chooseMenu("MACHINE SETTINGS", "MODIFY");
        EXPECT_FALSE(starred()) << "a page that only reads changes nothing";
        typeInto(headerInput(), "400");
        clickListItem("list_01", "VOLTAGE");
        doubleClickRow(0);
        ASSERT_TRUE(starred());
    }
};

}  // namespace

TEST_F(UnsavedWork, TheQuestionBeforeClosingSavesClosesOrKeepsTheWindow) {
    struct Case {
        const char* project;
        const char* answer;  // empty: the pop-up is closed instead
        bool byEscape;
        bool closes;
    };
    const Case cases[] = {
        {"YES_CASE", "YES", false, true},
        {"NO_CASE", "NO", false, true},
        {"CLOSED_CASE", "", false, false},
        {"ESCAPED_CASE", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        restart();
        unsavedProject(c.project);
        const QString file = workspaceFile(
            QStringLiteral("CORVANE/PROJECTS/%1/%1_PROJECT.cvp").arg(QString::fromUtf8(c.project)));
        // The access-level pop-up is open: the question takes its place.
        chooseMenu("PROJECT", "ACCESS LEVEL");
        ASSERT_TRUE(gui::Popups::FRAME_CHANGE_USER_ROOT);

        EXPECT_FALSE(requestClose());
        EXPECT_FALSE(gui::Popups::FRAME_CHANGE_USER_ROOT);
        QPointer<QWidget> asked = question();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->windowTitle(), "SAVE BEFORE CLOSING");
        EXPECT_EQ(answers(), (QStringList{"YES", "NO"}));
        EXPECT_EQ(asked->minimumSize(), QSize(500, 200));
        EXPECT_EQ(asked->maximumSize(), QSize(500, 200));
        for (QPushButton* b : answerButtons()) {
            EXPECT_GT(b->width(), 450) << "full width";
            EXPECT_EQ(b->font(), gui::slotFont(core::FrameVisualization::FontTypeA));
        }
        // A second close request while it shows is ignored.
        EXPECT_FALSE(requestClose());
        EXPECT_EQ(question(), asked.data());
        EXPECT_TRUE(window_->isVisible());

        if (*c.answer)
            answer(c.answer);
        else
            dismiss(c.byEscape);
        EXPECT_TRUE(asked.isNull());
        EXPECT_EQ(window_->isVisible(), !c.closes);
        EXPECT_EQ(QFile::exists(file), QString(c.answer) == "YES");
        if (!c.closes) {
            // Nothing was saved and the question comes again.
            EXPECT_TRUE(starred());
            EXPECT_FALSE(requestClose());
            ASSERT_TRUE(question());
            dismiss(false);
        }
    }

    // With nothing to lose, or no project, closing asks nothing.
    restart();
    EXPECT_TRUE(requestClose());
    restart();
    openProject("P", 3);
    Database::markSaved();
    EXPECT_TRUE(requestClose());
    EXPECT_FALSE(question());
}

TEST_F(UnsavedWork, TheTitleFollowsWhatTheStoreHoldsNotTheSavesOfPages) {
    // The machine list between other lists: saving it alone must not move it.
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "SETTINGS", "VOLTAGE"});
    add({"ADD", "MACHINE", "M2"});
    openProject("P", 5);
    Database::markSaved();
    gui::MasterFrame::UpdateTitle();
    const std::string before = records({"ADD"});

    chooseMenu("ADD", "MACHINE");
    clickButton("SAVE");
    EXPECT_EQ(status(), "Project Configuration Saved");
    EXPECT_FALSE(starred());
    EXPECT_NE(records({"ADD"}), before) << "the saved list stands first in its kind";

    typeInto(textInput(), "M3");
    clickButton("ADD");
    EXPECT_FALSE(starred()) << "the working list is not the store";
    clickButton("SAVE");
    EXPECT_TRUE(starred());
}

TEST_F(UnsavedWork, TypedScriptTextIsAskedAboutBeforeAnyWayOfLeavingItsPage) {
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    core::Configuration::setCode(2, "second");
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    openProject("P", 1);
    const QStringList script{"DEFAULT DATA", "ALL", "TABLE SCRIPT"};
    const core::List stored{"DEFAULT DATA", "ALL", "TABLE SCRIPT"};
    doubleClickTree(script);
    ASSERT_EQ(title(), "DEFAULT DATA > TABLE SCRIPT > ALL");
    // Saved as it shows (the page compiled the tables into the store).
    Database::markSaved();
    gui::MasterFrame::UpdateTitle();
    doubleClickTree(script);
    EXPECT_FALSE(starred()) << "showing the page again changes nothing";
    typeInto(textView(), "x = 1");
    EXPECT_TRUE(starred()) << "typed text would be lost";
    EXPECT_FALSE(Database::hasUnsavedChanges());

    // Every way off the page asks first; CANCEL, Esc or closing the question
    // keep the page and the text.
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"tree",
         [&] {
             doubleClickTree({"DEFAULT DATA", "PUMP", "TABLE"});
         }},
        {"menu", [&] { chooseMenu("ADD", "MACHINE"); }},
        {"level", [&] { changeAccessCode("second"); }},
        {"PROJECT OPEN", [&] { chooseMenu("PROJECT", "PROJECT OPEN"); }},
        {"ENGINE IMPORT", [&] { chooseMenu("PROJECT", "ENGINE IMPORT"); }},
        {"GENERATOR EXPORT", [&] { chooseMenu("PROJECT", "GENERATOR EXPORT"); }},
        {"close", [&] { EXPECT_FALSE(requestClose()); }},
    };
    int turn = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.leave();
        ASSERT_TRUE(question());
        EXPECT_EQ(question()->windowTitle(), "SAVE CHANGES TO TABLE SCRIPT - ALL");
        EXPECT_EQ(answers(), (QStringList{"SAVE", "DISCARD", "CANCEL"}));
        switch (turn++ % 3) {
            case 0:
                answer("CANCEL");
                break;
            case 1:
                dismiss(true);
                break;
            default:
                dismiss(false);
        }
        EXPECT_FALSE(question());
        EXPECT_EQ(title(), "DEFAULT DATA > TABLE SCRIPT > ALL");
        EXPECT_EQ(textView()->toPlainText(), "x = 1");
        EXPECT_EQ(Database::PASSWORD_ENABLE, 1);
        EXPECT_TRUE(window_->isVisible());
        EXPECT_TRUE(starred());
    }
    // A wrong code changes nothing, so it asks nothing.
    changeAccessCode("wrong");
    EXPECT_FALSE(question());

    // SAVE stores the text, then the page changes.
    doubleClickTree({"DEFAULT DATA", "PUMP", "TABLE"});
    answer("SAVE");
    EXPECT_EQ(title(), "DEFAULT DATA > TABLE > PUMP");
    EXPECT_EQ(records(stored), "[['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'x = 1']]");

    // DISCARD drops it; the level changes.
    doubleClickTree(script);
    typeInto(textView(), "y = 2");
    changeAccessCode("second");
    answer("DISCARD");
    EXPECT_EQ(Database::PASSWORD_ENABLE, 2);
    EXPECT_EQ(records(stored), "[['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'x = 1']]");

    // A saved script leaves the project unsaved: the project's own
    // question follows, and closing it cancels the opening.
    core::Configuration::setCode(1, "first");
    changeAccessCode("first");
    doubleClickTree(script);
    typeInto(textView(), "z = 3");
    chooseMenu("PROJECT", "PROJECT OPEN");
    answer("SAVE");
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->windowTitle(), "SAVE BEFORE OPENING");
    EXPECT_EQ(answers(), (QStringList{"YES", "NO"}));
    dismiss(false);
    EXPECT_EQ(title(), "DEFAULT DATA > TABLE SCRIPT > ALL");
    chooseMenu("PROJECT", "ENGINE IMPORT");
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->windowTitle(), "SAVE BEFORE IMPORT");
    dismiss(true);

    // Closing: the script's question, then the project's; YES saves all.
    typeInto(textView(), "w = 4");
    EXPECT_FALSE(requestClose());
    answer("SAVE");
    EXPECT_EQ(question()->windowTitle(), "SAVE BEFORE CLOSING");
    answer("YES");
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(records(stored), "[['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'w = 4']]");
    EXPECT_FALSE(Database::hasUnsavedChanges());
}

TEST_F(UnsavedWork, UpdatingTheMethodsAsksAboutATypedGenescriptFirst) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    openProject("P", 1);
    doubleClickTree({"GENESCRIPTS", "G", "PUMP"});
    typeInto(textView(), "typed = 1");
    clickButton("UPDATE ALL METHODS");
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->windowTitle(), "SAVE CHANGES TO GENESCRIPT G - PUMP");
    answer("CANCEL");
    EXPECT_EQ(textView()->toPlainText(), "typed = 1");
    EXPECT_EQ(records({"GENESCRIPTS", "G", "PUMP"}), "[]");

    clickButton("UPDATE ALL METHODS");
    answer("SAVE");
    // The typed script was stored, then its call line was added to it.
    const QString shown = textView()->toPlainText();
    EXPECT_TRUE(shown.startsWith("typed = 1\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Configuration . addPump (")) << shown.toStdString();
}
