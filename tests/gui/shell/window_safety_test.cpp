// The window never loses work: failures end the command with a message,
// rights are checked again by the core, the shown page follows the store and
// the level, and a long run can be cancelled.
#include "core/files/configuration.h"
#include "core/log/frame_logs.h"
#include "core/store/command_error.h"
#include "gui/kit/command_guard.h"
#include "gui/shell/popups.h"
#include "support/gui_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>

#include <gtest/gtest.h>

using core::Database;

namespace {

class WindowSafety : public GuiFixture {
  protected:
    static QWidget* popup() { return gui::Popups::FRAME_CHANGE_USER_ROOT; }
};

}  // namespace

TEST_F(WindowSafety, FailingControlsEndTheCommandWithAMessageAndTheProgramGoesOn) {
    // A definition record with too few fields, as a damaged file can bring.
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"MACHINES", "M1", "PUMP"});
    openProject("P", 0);
    chooseMenu("MAPPING", "ALL");
    EXPECT_NO_THROW(clickListItem("list_01", "M1"));
    EXPECT_TRUE(textView()->toPlainText().contains(
        "MALFORMED RECORD ['MACHINES', 'M1', 'PUMP']: IT NEEDS 4 FIELDS"))
        << textView()->toPlainText().toStdString();
    // The failed step stored nothing: no mapped data, the atto as it was.
    EXPECT_EQ(records({"VIEWER DATA"}), "[]");
    EXPECT_EQ(records({"MACHINES"}), "[['MACHINES', 'M1', 'PUMP']]");

    // A handler that throws something unexpected: an error row and a message.
    EXPECT_NO_THROW(gui::runCommand([] { throw std::runtime_error("boom"); }));
    EXPECT_EQ(status(), "ERROR: boom");
    EXPECT_TRUE(core::FrameLogs::LOG_TEXT.contains("boom"));
}

TEST_F(WindowSafety, AShownPageAboveTheNewLevelGivesWayAndTheCoreRefusesItsWork) {
    core::Configuration::setCode(5, "guest");
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    add({"ADD", "GENERATOR", "G"});
    openProject("P", 1);
    chooseMenu("PROJECT", "GENERATOR EXPORT");
    ASSERT_EQ(title(), "GENERATORS EXPORT");
    QPushButton* stale = listButton("list_01", "G");
    ASSERT_TRUE(stale);

    chooseMenu("PROJECT", "ACCESS LEVEL");
    typeInto(popup()->findChild<QLineEdit*>("popup_entry"), "guest");
    QTest::mouseClick(popup()->findChild<QPushButton*>("popup_button"), Qt::LeftButton);
    settle();
    ASSERT_EQ(Database::PASSWORD_ENABLE, 5);
    EXPECT_EQ(title(), "") << "the level-1 page stayed usable at level 5";

    // The core checks the level itself, whoever calls it.
    EXPECT_THROW(Database::exportGenerator("G"), core::AccessError);
    EXPECT_FALSE(QFile::exists(workspaceFile("CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg")));
}

TEST_F(WindowSafety, DeletingAGeneratorRebuildsItsExportPageAndNothingIsOverwritten) {
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "GENERATOR", "H"});
    add({"LIBRARY", "G", "LIBRARY_API", "x = 1"});
    openProject("P", 1);
    chooseMenu("PROJECT", "GENERATOR EXPORT");
    clickListItem("list_01", "G");
    const QString file = workspaceFile("CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg");
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    exported.close();

    Database::deleteGeneratorNamed("G");
    settle();
    EXPECT_EQ(title(), "GENERATORS EXPORT");
    EXPECT_EQ(listItems("list_01"), QStringList{"H"});
    // Asked for anyway, the export of a generator that is gone is refused.
    EXPECT_THROW(Database::exportGenerator("G"), core::CommandError);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), bytes);
}

TEST_F(WindowSafety, CancelEndsALongRunWithinASecondAndPutsTheStoreBack) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* script;
        bool byEscape;
    };
    // A busy loop, a loop that swallows every exception, a long sleep.
    const Case cases[] = {
        {"while True:\n    pass", false},
        {"while True:\n    try:\n        pass\n    except BaseException:\n        pass", true},
        {"import time\ntime.sleep(60)", false},
    };
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "MACHINE", "M2"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "COMPONENT", "VALVE"});
    add({"ADD", "DATA", "SPEED"});
    add({"DEFAULT DATA", "VALVE", "TABLE", core::Value::makeDict({{"SPEED", "7"}})});
    add({"MACHINES", "M1", "VALVE", "A_01_V_01", core::Value::makeDict()});
    add({"MACHINES", "M2", "PUMP", "B_01_P_01", core::Value::makeDict()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The script for every atto runs the endless part on M2 only.
        const QString endless =
            "if ATTO[MACHINE] == 'M2':\n" +
            QString(c.script).replace(QRegularExpression("^", QRegularExpression::MultilineOption),
                                      "    ");
        Database::replace_root_matrix(
            {"DEFAULT DATA", "ALL", "TABLE SCRIPT"},
            {core::Value::makeList({"DEFAULT DATA", "ALL", "TABLE SCRIPT", endless})});
        openProject("P", 0);
        const QByteArray before = core::writeLiteral(Database::list_of_tags);
        chooseMenu("MAPPING", "ALL");

        // While the run goes on: the strip shows it, a click elsewhere is
        // dropped, then CANCEL (or Esc) ends it.
        Clock::time_point cancelledAt;
        QString shown;
        bool clickedDuringRun = false;
        QTimer::singleShot(400, [&] {
            auto* strip = gui::MasterFrame::root->findChild<QWidget*>("run_strip");
            auto* text = gui::MasterFrame::root->findChild<QLabel*>("run_text");
            shown = strip && strip->isVisible() && text ? text->text() : QString();
            if (QPushButton* other = listButton("list_01", "M1")) {
                QTest::mouseClick(other, Qt::LeftButton);
                clickedDuringRun = true;
            }
            cancelledAt = Clock::now();
            if (c.byEscape) {
                QTest::keyClick(gui::MasterFrame::root, Qt::Key_Escape);
            } else {
                auto* cancel = gui::MasterFrame::root->findChild<QPushButton*>("run_cancel");
                ASSERT_TRUE(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        clickListItem("list_01", "ALL");
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelledAt);
        EXPECT_LT(waited.count(), 1000);
        RecordProperty(c.byEscape ? "escape_to_idle_ms" : "cancel_to_idle_ms",
                       static_cast<int>(waited.count()));

        EXPECT_TRUE(shown.startsWith("MAPPING - MACHINE 2 OF 2 - SECTION 2 OF 2 - 0:00"))
            << shown.toStdString();
        EXPECT_TRUE(clickedDuringRun);
        EXPECT_EQ(status(), "RUN CANCELLED");
        const QString log = textView()->toPlainText();
        EXPECT_TRUE(log.contains("<---ERROR--->Error Point at RUN CANCELLED")) << log.toStdString();
        // One run only: the click made during it was not replayed.
        EXPECT_EQ(log.count("AUTOMAPPING STARTED"), 1) << log.toStdString();
        // M1 was mapped before the cancel; the store is as it was before.
        EXPECT_EQ(core::writeLiteral(Database::list_of_tags), before);
        EXPECT_FALSE(gui::MasterFrame::root->findChild<QWidget*>("run_strip"));

        // The next run is not cancelled.
        Database::replace_root_matrix(
            {"DEFAULT DATA", "ALL", "TABLE SCRIPT"},
            {core::Value::makeList({"DEFAULT DATA", "ALL", "TABLE SCRIPT", "pass"})});
        clickListItem("list_01", "M2");
        EXPECT_TRUE(textView()->toPlainText().contains("MACHINE M2 AUTOMAPPING CHILDS FINISHED"));
    }
}
