// Background runs are transactions: nothing else runs meanwhile (no
// shortcut, no second run), Cancel works whatever the script does to the
// signals, a script that does not stop leaves a recovery copy, and what the
// pages hold of the store stays in it after the run.
#include "gui/kit/background_run.h"
#include "core/files/configuration.h"
#include "core/files/recovery.h"
#include "core/mapping/automapping.h"
#include "core/store/command_error.h"
#include "core/store/value_literal.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/question_popup.h"
#include "gui/shell/recovery_offer.h"
#include "support/gui_fixture.h"

#include <QFileDialog>
#include <QTimer>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

using core::Database;
using Clock = std::chrono::steady_clock;

namespace {

class BackgroundRun : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        qputenv("CORVANE_RECOVERY_DIR", workspaceFile("recovery").toUtf8());
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"DEFAULT DATA", "PUMP", "TABLE", core::Value::makeDict({{"SPEED", "7"}})});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", core::Value::makeDict()});
    }
    void TearDown() override {
        gui::setProgramEnd(nullptr);
        qunsetenv("CORVANE_RECOVERY_DIR");
        qunsetenv("CORVANE_CANCEL_GRACE");
        GuiFixture::TearDown();
    }

    static void setAllScript(const QString& script) {
        Database::replace_root_matrix(
            {"DEFAULT DATA", "ALL", "TABLE SCRIPT"},
            {core::Value::makeList({"DEFAULT DATA", "ALL", "TABLE SCRIPT", script})});
    }
    static QByteArray store() { return core::writeLiteral(Database::list_of_tags); }

    // Maps M1 from the MAPPING page; `during` runs 300 ms into the run, and
    // CANCEL is pressed after it. Returns the time from CANCEL to the end.
    std::chrono::milliseconds mapCancelling(const std::function<void()>& during) {
        chooseMenu("MAPPING", "ALL");
        Clock::time_point cancelledAt;
        QTimer::singleShot(300, [&] {
            during();
            cancelledAt = Clock::now();
            if (auto* cancel = gui::MasterFrame::root->findChild<QPushButton*>("run_cancel"))
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        clickListItem("list_01", "M1");
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelledAt);
    }
};

}  // namespace

TEST_F(BackgroundRun, ShortcutsTheTreeAndSecondRunsAreRefusedWhileARunGoesOn) {
    setAllScript("while True:\n    pass");
    openProject("P", 0);
    const QByteArray before = store();
    bool sawFileDialog = false;
    QTimer closeDialogs;  // a file dialog that opened anyway must not hold the test
    QObject::connect(&closeDialogs, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                sawFileDialog = true;
                d->reject();
            }
        }
    });
    closeDialogs.start(50);
    mapCancelling([&] {
        QTest::keyClick(gui::MasterFrame::root, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(gui::MasterFrame::root, Qt::Key_O, Qt::ControlModifier);
        QTreeWidget* tree = gui::FrameNavigationTree::tree;
        if (QTreeWidgetItem* item = treeItem({"MAPPING"})) {
            tree->setCurrentItem(item);
            QTest::keyClick(tree, Qt::Key_Return);
        }
        // A command that arrives anyway is refused, and so is a second run.
        gui::runCommand([] { ADD_FAILURE() << "a command ran during the run"; });
        EXPECT_THROW(gui::runInBackground("SECOND", [] {}), core::CommandError);
    });
    EXPECT_FALSE(sawFileDialog);
    EXPECT_FALSE(QFile::exists(workspaceFile("CORVANE/PROJECTS/P/P_PROJECT.cvp")));
    EXPECT_EQ(textView()->toPlainText().count("AUTOMAPPING STARTED"), 1);
    EXPECT_EQ(status(), "RUN CANCELLED");
    EXPECT_EQ(store(), before);
}

TEST_F(BackgroundRun, CancelEndsScriptsThatIgnoreTheWakeUpSignal) {
    const char* scripts[] = {
        "import signal\nsignal.signal(signal.SIGUSR2, signal.SIG_IGN)\nwhile True:\n    pass",
        "import signal, sys\nsignal.signal(signal.SIGUSR2, lambda *a: None)\n"
        "while True:\n    try:\n        sys.settrace(None)\n    except BaseException:\n"
        "        pass",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        setAllScript(script);
        openProject("P", 0);
        const QByteArray before = store();
        const auto waited = mapCancelling([] {});
        EXPECT_LT(waited.count(), 1000);
        EXPECT_EQ(status(), "RUN CANCELLED");
        EXPECT_EQ(store(), before);
    }
}

TEST_F(BackgroundRun, AScriptThatDoesNotAnswerLeavesARecoveryCopyTheNextStartOffers) {
    // One call into C code that takes seconds: Cancel cannot stop it.
    qputenv("CORVANE_CANCEL_GRACE", "0.2");
    // The copy is encrypted with the installation's key.
    core::Configuration::setFileKey(core::Configuration::keyFromText(
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    setAllScript("sum(range(2 * 10**8))");
    openProject("P", 0);
    const QByteArray before = store();
    bool ended = false;
    gui::setProgramEnd([&ended] { ended = true; });
    QTimer pressEnd;
    QObject::connect(&pressEnd, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "no_answer_prompt" && w->isVisible()) {
                if (auto* end = w->findChild<QPushButton*>("no_answer_end"))
                    QTest::mouseClick(end, Qt::LeftButton);
            }
        }
    });
    pressEnd.start(50);
    mapCancelling([] {});
    pressEnd.stop();
    ASSERT_TRUE(ended) << "the prompt did not show";
    EXPECT_EQ(store(), before);
    ASSERT_EQ(core::Recovery::waiting(), "P");

    // The next start: the offer brings the project back, unsaved.
    gui::resetGuiState();
    settle();
    EXPECT_EQ(Database::PROJECT_FILE_NAME, Database::PROJECT_FILE_DEFAULT);
    gui::RecoveryOffer::offerIfWaiting();
    settle();
    QWidget* offer = gui::openQuestion();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->windowTitle(), "RECOVER UNSAVED WORK OF P");
    QPushButton* recover = nullptr;
    for (QPushButton* b : offer->findChildren<QPushButton*>()) {
        if (b->text() == "RECOVER")
            recover = b;
    }
    ASSERT_TRUE(recover);
    QTest::mouseClick(recover, Qt::LeftButton);
    settle();
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "P");
    EXPECT_EQ(store(), before);
    EXPECT_TRUE(Database::hasUnsavedChanges());
    EXPECT_TRUE(core::Recovery::waiting().isEmpty());
}

TEST_F(BackgroundRun, WhatAPageHoldsStaysInTheStoreAfterACancelledOrCommittedRun) {
    add({"ADD", "DATA", "LEVEL"});
    openProject("P", 0);
    chooseMenu("CONFIG EDITS", "PUMP");
    doubleClickRow(0);
    ASSERT_EQ(tableRows()[0], (QStringList{"CONFIG EDITS", "PUMP", "SPEED", "YES"}));
    clickButton("SAVE");

    // A cancelled run, then one that commits, with the page still shown.
    setAllScript("while True:\n    pass");
    QTimer::singleShot(300, [] { gui::cancelRun(); });
    EXPECT_FALSE(
        gui::runInBackground("MAPPING", [] { core::FrameAutomapping::DoAutomapping({{"M1"}}); }));
    setAllScript("pass");
    EXPECT_TRUE(
        gui::runInBackground("MAPPING", [] { core::FrameAutomapping::DoAutomapping({{"M1"}}); }));
    settle();

    // The page's rows are the store's: the next toggle and SAVE are kept.
    doubleClickRow(1);
    clickButton("SAVE");
    EXPECT_EQ(
        records({"CONFIG EDITS"}),
        "[['CONFIG EDITS', 'PUMP', 'SPEED', 'YES'], ['CONFIG EDITS', 'PUMP', 'LEVEL', 'YES']]");
    EXPECT_EQ(tableRows()[1], (QStringList{"CONFIG EDITS", "PUMP", "LEVEL", "YES"}));
}

TEST_F(BackgroundRun, OpeningDataEditsMapsInTheBackgroundAndCanBeCancelled) {
    add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
    setAllScript("while True:\n    pass");
    openProject("P", 0);
    QString shown;
    QTimer::singleShot(300, [&shown] {
        if (auto* text = gui::MasterFrame::root->findChild<QLabel*>("run_text"))
            shown = text->text();
        gui::cancelRun();
    });
    doubleClickTree({"DATA EDITS", "M1", "PUMP"});
    EXPECT_TRUE(shown.startsWith("MAPPING")) << shown.toStdString();
    EXPECT_EQ(title(), "DATA EDITS");
}
