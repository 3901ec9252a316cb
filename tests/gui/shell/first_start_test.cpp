// A new user's first start: an empty home, no installation settings, the
// window offered where it would be installed from a package.
#include "gui/shell/first_start.h"
#include "core/files/configuration.h"
#include "core/store/database.h"
#include "gui/kit/question_popup.h"
#include "gui/shell/popups.h"
#include "support/gui_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using core::Database;

namespace {

// The fixture's folder is the user's home and the folder the window starts
// in; no settings file is named, so the user's own configuration folder
// holds them.
class FirstStart : public GuiFixture {
  protected:
    void SetUp() override {
        home_ = qgetenv("HOME");
        xdg_ = qgetenv("XDG_CONFIG_HOME");
        GuiFixture::SetUp();
        qputenv("HOME", dir_.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("CORVANE_CONFIG");
        ASSERT_TRUE(QDir(workspaceFile("CORVANE")).removeRecursively());
        gui::MasterFrame::UpdateSettings();
        settle();
    }
    void TearDown() override {
        GuiFixture::TearDown();
        qputenv("HOME", home_);
        if (xdg_.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg_);
    }

    QStringList projectMenu() const {
        QStringList out;
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() != "PROJECT")
                continue;
            for (QAction* a : top->menu()->actions())
                out.push_back(a->isSeparator() ? "-" : a->text().trimmed());
        }
        return out;
    }

    // Types into the entry of the shared pop-up and presses Enter there.
    void answerEntryPopup(const QString& text) {
        QWidget* popup = gui::Popups::FRAME_CHANGE_USER_ROOT;
        ASSERT_TRUE(popup);
        auto* entry = popup->findChild<QLineEdit*>("popup_entry");
        typeInto(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
        settle();
    }

    QByteArray home_, xdg_;
};

}  // namespace

TEST_F(FirstStart, FromAnEmptyHomeSettingsAreMadeLevelZeroIsReachedAndAProjectIsSaved) {
    const QString settings = dir_.filePath(".config/corvane/corvane.ini");
    EXPECT_EQ(core::Configuration::path(), settings);
    // Starting creates nothing: no workspace, no settings.
    EXPECT_FALSE(QFileInfo::exists(workspaceFile("CORVANE")));
    EXPECT_FALSE(QFileInfo::exists(settings));
    // The idle view says what is missing; the PROJECT menu offers to make it.
    EXPECT_TRUE(page()->findChild<QWidget*>("settings_explanation"));
    EXPECT_EQ(projectMenu(),
              (QStringList{"ACCESS LEVEL", "INSTALLATION SETTINGS", "-", "PROJECT OPEN"}));
    // No code can be recognised yet, and the status line says where to go.
    chooseMenu("PROJECT", "ACCESS LEVEL");
    answerEntryPopup("anything");
    EXPECT_TRUE(status().contains("PROJECT > INSTALLATION SETTINGS")) << status().toStdString();

    // The start-up question, answered with its key.
    gui::FirstStart::offerIfNeeded();
    settle();
    QWidget* question = gui::openQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), "CREATE INSTALLATION SETTINGS?");
    QTest::keyClick(question, Qt::Key_Y);
    settle();
    QWidget* form = gui::FirstStart::SETTINGS_ROOT;
    ASSERT_TRUE(form);
    auto entry = [form](const QString& name) { return form->findChild<QLineEdit*>(name); };
    auto create = [form] {
        QTest::mouseClick(form->findChild<QPushButton*>("settings_create"), Qt::LeftButton);
        settle();
    };
    // Level 0 needs a code: nothing is stored without one.
    typeInto(entry("settings_user_0"), "Chief Engineer");
    typeInto(entry("settings_code_1"), "engineer code");
    create();
    ASSERT_TRUE(gui::FirstStart::SETTINGS_ROOT);
    EXPECT_EQ(form->findChild<QLabel*>("settings_message")->text(),
              "LEVEL 0 NEEDS AN ACCESS CODE: IT OPENS EVERYTHING");
    EXPECT_FALSE(QFileInfo::exists(settings));

    typeInto(entry("settings_code_0"), "Chief Code");
    create();
    EXPECT_FALSE(gui::FirstStart::SETTINGS_ROOT);
    // Stored as corvane-batch config init, set-code and set-user store them.
    ASSERT_TRUE(QFileInfo::exists(settings));
    EXPECT_EQ(QFile::permissions(settings), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(core::Configuration::fileKey().size(), 32);
    EXPECT_TRUE(core::Configuration::hasCode(0));
    EXPECT_TRUE(core::Configuration::hasCode(1));
    EXPECT_FALSE(core::Configuration::hasCode(2));
    EXPECT_EQ(core::Configuration::userName(0), "Chief Engineer");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("Chief Code")) << "codes are kept as hashes only";
    EXPECT_TRUE(status().startsWith("INSTALLATION SETTINGS CREATED IN " + settings));
    EXPECT_FALSE(page()->findChild<QWidget*>("settings_explanation"));
    EXPECT_FALSE(projectMenu().contains("INSTALLATION SETTINGS"));

    // Level 0 with the code just made, then a new project named and saved.
    chooseMenu("PROJECT", "ACCESS LEVEL");
    answerEntryPopup("chief code");
    EXPECT_EQ(Database::PASSWORD_ENABLE, 0);
    EXPECT_EQ(status(), "CURRENT USER : Chief Engineer");
    EXPECT_EQ(projectMenu().mid(0, 5),
              (QStringList{"ACCESS LEVEL", "-", "NEW PROJECT", "PROJECT NAME", "PROJECT OPEN"}));
    chooseMenu("PROJECT", "NEW PROJECT");
    ASSERT_TRUE(gui::Popups::FRAME_CHANGE_USER_ROOT);
    EXPECT_EQ(gui::Popups::FRAME_CHANGE_USER_ROOT->windowTitle(), "NEW PROJECT");
    answerEntryPopup("PLANT");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "PLANT");
    EXPECT_TRUE(status().startsWith("NEW PROJECT PLANT - PROJECT SAVE WRITES IT TO "));
    EXPECT_FALSE(projectMenu().contains("NEW PROJECT"));

    chooseMenu("ADD", "MACHINE");
    typeInto(textInput(), "LINE1");
    clickButton("ADD");
    clickButton("SAVE");
    chooseMenu("PROJECT", "PROJECT SAVE");
    const QString saved = workspaceFile("CORVANE/PROJECTS/PLANT/PLANT_PROJECT.cvp");
    ASSERT_TRUE(QFileInfo::exists(saved));
    // The first file written made the workspace, and the status line says so.
    EXPECT_TRUE(status().endsWith("\nWORKSPACE CREATED: " + workspaceFile("CORVANE")))
        << status().toStdString();

    // The saved file opens with the key the window made (at level 1: level
    // 0 opens the plain copy).
    Database::list_of_tags = core::Value::makeDict();
    openProject("", 1);
    EXPECT_EQ(Database::openProjectFile(saved), Database::OpenOutcome::Opened)
        << status().toStdString();
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "PLANT");
    EXPECT_EQ(records({"ADD", "MACHINE"}), "[['ADD', 'MACHINE', 'LINE1']]");
}

TEST_F(FirstStart, DecliningLeavesTheExplanationAndNothingIsWritten) {
    gui::FirstStart::offerIfNeeded();
    settle();
    QWidget* question = gui::openQuestion();
    ASSERT_TRUE(question);
    QTest::keyClick(question, Qt::Key_N, Qt::AltModifier);
    settle();
    EXPECT_FALSE(gui::openQuestion());
    EXPECT_FALSE(gui::FirstStart::SETTINGS_ROOT);
    auto* explanation = page()->findChild<QWidget*>("settings_explanation");
    ASSERT_TRUE(explanation);
    QString text;
    for (QLabel* label : explanation->findChildren<QLabel*>())
        text += label->text() + "\n";
    EXPECT_TRUE(text.contains("PROJECT > INSTALLATION SETTINGS")) << text.toStdString();
    EXPECT_TRUE(text.contains("corvane-batch config init")) << text.toStdString();
    EXPECT_TRUE(text.contains(dir_.filePath(".config/corvane/corvane.ini"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(".config")));
    EXPECT_FALSE(QFileInfo::exists(workspaceFile("CORVANE")));
}

TEST_F(FirstStart, NothingIsAskedWhenTheSettingsAreThere) {
    core::Configuration::init();
    core::Configuration::setCode(0, "chief code");
    gui::FirstStart::offerIfNeeded();
    EXPECT_FALSE(gui::openQuestion());
}
