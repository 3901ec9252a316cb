// Undo and redo in the window, with real keys and the PROJECT menu: every
// command is one step named after it, the window follows the store an undo
// leaves, and the title's " *" follows the history.
#include "core/files/configuration.h"
#include "core/store/undo_history.h"
#include "gui/kit/command_guard.h"
#include "gui/pages/model/sketch_canvas.h"
#include "gui/shell/frame_header.h"
#include "support/gui_fixture.h"

#include <QMenuBar>

#include <gtest/gtest.h>

using core::Database;
using core::Value;

namespace {

// The tests take the whole store as text before and after a step and expect undo and redo to bring
// back exactly that text, then check that page, tree, menu and title agree with it.
class Undo : public GuiFixture {
  protected:
    // Two machines of pumps, a setting, an edit-enabled member with edits,
    // opened at level 0 and saved as it is.
    void SetUp() override {
        GuiFixture::SetUp();
        core::Configuration::setFileKey(QByteArray(32, 'k'));
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "MACHINE", "M2"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"ADD", "SETTINGS", "VOLTAGE"});
        // One set of features serves as the look of PUMP and as the base of the attos, which
        // change only their text and position.
        core::Dict look = gui::Attos::defaultFeaturesDict();
        look.set("NICKNAME", "PMPA");
        add({"VISUALIZATION", "PUMP", Value::makeDict(look)});
        // Gives M1_01_PMPA_01 to M1_01_PMPA_03 at X 100, 200 and 300, all at Y 40, with SPEED
        // edits of 1000, 2000 and 3000.
        for (int i = 1; i <= 3; ++i) {
            core::Dict atto = look;
            atto.set("TEXT", QStringLiteral("M1-01 PMPA-0%1").arg(i));
            atto.set("X", 100 * i);
            atto.set("Y", 40);
            add({"MACHINES", "M1", "PUMP", QStringLiteral("M1_01_PMPA_0%1").arg(i),
                 Value::makeDict(atto)});
            add({"DATA EDITS", "M1", "PUMP", QStringLiteral("M1_01_PMPA_0%1").arg(i), "SPEED",
                 QString::number(1000 * i)});
        }
        add({"MACHINES", "M2", "PUMP", "M2_01_PMPA_01", Value::makeDict(look)});
        add({"MACHINE SETTINGS", "M1", "VOLTAGE", "400"});
        add({"MACHINE SETTINGS", "M2", "VOLTAGE", "230"});
        add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
        openProject("P", 0);
        // Makes the store as built here the saved state, so the title gets its star with the first
        // real change and loses it when undo comes back to this point.
        Database::markSaved();
        window_->activateWindow();
        settle();
        gui::MasterFrame::UpdateTitle();
    }

    void TearDown() override {
        // The limits are static and outlive the window. Without this reset, the two steps set by
        // one test would also bind the tests that run after it.
        core::UndoHistory::setLimits({});
        GuiFixture::TearDown();
    }

    // The text keeps the order of the records, so an undo that restored a record in the wrong
    // place would fail the comparison.
    static std::string wholeStore() {
        return core::writeLiteral(Database::list_of_tags).toStdString();
    }
    bool starred() const { return window_->windowTitle().endsWith(" *"); }

    // The entries after the PROJECT menu's last separator: "text" or
    // "(text)" for a greyed one.
    QStringList undoEntries() const {
        QStringList out;
        for (QAction* a : window_->menuBar()->actions()[0]->menu()->actions()) {
            // Emptying the list at each separator leaves just the entries behind the last one.
            if (a->isSeparator())
                out.clear();
            else
                out.push_back(a->isEnabled() ? a->text().trimmed()
                                             : "(" + a->text().trimmed() + ")");
        }
        return out;
    }

    // Before the first step the menu has no such entry at all, which is different from a greyed
    // UNDO, where there is a history but nothing left to take back.
    bool hasUndoEntries() const {
        for (QAction* a : window_->menuBar()->actions()[0]->menu()->actions()) {
            if (a->text().startsWith("UNDO"))
                return true;
        }
        return false;
    }

    // Keys as a user presses them, to whatever holds the keyboard.
    void press(int key, Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    void undoKey() { press(Qt::Key_Z, Qt::ControlModifier); }

    // Looked up anew on each call, because undo and redo draw the canvas again and a kept pointer
    // could refer to a deleted widget.
    static QWidget* canvas() { return page()->findChild<QWidget*>("sketch_canvas"); }
    static QLabel* onCanvas(const QString& tag) {
        return canvas() ? canvas()->findChild<QLabel*>(tag) : nullptr;
    }
    static QString stored(const QString& tag, const char* key) {
        for (const Value& r : Database::get_root_matrix({"MACHINES", "M1"})) {
            if (core::plainText(r.list()[3]) == tag)
                return core::plainText(r.list()[4].dict().at(key));
        }
        return "<none>";
    }
};

}  // namespace

TEST_F(Undo, ADragOfManyAttosIsOneStepThatCtrlZPutsBack) {
    doubleClickTree({"MACHINES", "M1", "PUMP"});
    const std::string before = wholeStore();
    EXPECT_FALSE(hasUndoEntries()) << "opening a page is no step";
    ASSERT_TRUE(canvas());
    // Kept as a position and not as a label, since the label is replaced when the canvas is
    // redrawn.
    const QPoint first = onCanvas("M1_01_PMPA_01")->pos();

    // A rectangle takes all three (its first drag event is its corner), then
    // one drag of many small moves.
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, first - QPoint(10, 10));
    QTest::mouseMove(canvas(), first - QPoint(9, 9));
    // The rectangle ends 400 pixels right of the first atto, well past the third, which stands 200
    // to its right.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(canvas(), first + QPoint(40 * step, 30));
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, first + QPoint(400, 30));
    settle();
    // The label follows the pointer: each move finds it 5 and 2 pixels on.
    QLabel* dragged = onCanvas("M1_01_PMPA_02");
    // The label is held at (3, 3) and each move goes to (8, 5) in its own coordinates, so eight
    // moves carry it 40 pixels right and 16 down.
    QTest::mousePress(dragged, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(dragged, QPoint(8, 5));
    QTest::mouseRelease(dragged, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    settle();
    // Only the second atto was dragged, but the selection moves as one: X goes from 100, 200 and
    // 300 to 140, 240 and 340.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(stored(QStringLiteral("M1_01_PMPA_0%1").arg(i), "X"),
                  QString::number(100 * i + 40));
    const std::string moved = wholeStore();
    const QPoint movedTo = onCanvas("M1_01_PMPA_01")->pos();
    EXPECT_TRUE(starred());
    // Eight mouse moves leave a single entry, because the step is closed when the button is
    // released.
    EXPECT_EQ(undoEntries(), (QStringList{"UNDO MOVE ATTOS", "(REDO)"}));

    undoKey();
    EXPECT_EQ(wholeStore(), before);
    EXPECT_EQ(status(), "UNDONE: MOVE ATTOS");
    EXPECT_FALSE(starred());
    ASSERT_TRUE(onCanvas("M1_01_PMPA_03")) << "the canvas is drawn again";
    EXPECT_EQ(onCanvas("M1_01_PMPA_01")->pos(), first);
    EXPECT_EQ(undoEntries(), (QStringList{"(UNDO)", "REDO MOVE ATTOS"}));

    // Both redo keys; nothing more to undo after the one step.
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(wholeStore(), moved);
    EXPECT_EQ(status(), "REDONE: MOVE ATTOS");
    EXPECT_TRUE(starred());
    EXPECT_EQ(onCanvas("M1_01_PMPA_01")->pos(), movedTo);
    undoKey();
    // The second press finds an empty history and must do nothing, neither to the store nor to the
    // step waiting for redo.
    undoKey();
    EXPECT_EQ(wholeStore(), before);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(wholeStore(), moved);

    // The Delete key is a step of its own.
    onCanvas("M1_01_PMPA_03")->setFocus();
    // The click narrows the selection to this one atto. With all three still selected, Delete
    // would take them all.
    QTest::mouseClick(onCanvas("M1_01_PMPA_03"), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::keyClick(canvas(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(stored("M1_01_PMPA_03", "X"), "<none>");
    EXPECT_EQ(undoEntries(), (QStringList{"UNDO DELETE ATTOS", "(REDO)"}));
    undoKey();
    EXPECT_EQ(wholeStore(), moved);
    EXPECT_TRUE(onCanvas("M1_01_PMPA_03"));
}

TEST_F(Undo, UndoingAMachineDeleteBringsBackItsAttosSettingsAndEdits) {
    const std::string before = wholeStore();
    chooseMenu("ADD", "MACHINE");
    // A click on a listed machine takes it off the page's working list, and the store follows only
    // with SAVE.
    clickListItem("list_01", "M1");
    EXPECT_FALSE(starred()) << "the working list is not the store";
    clickButton("SAVE");
    const std::string purged = wholeStore();
    // Removing the machine also removes what hangs on it. All of that belongs to the one SAVE, so
    // a single undo has to bring back every kind.
    for (const char* kind : {"MACHINES", "MACHINE SETTINGS", "DATA EDITS"})
        EXPECT_EQ(records({kind, "M1"}), "[]") << kind;
    EXPECT_FALSE(treeItem({"MACHINES", "M1"}));
    EXPECT_TRUE(starred());

    undoKey();
    EXPECT_EQ(wholeStore(), before);
    EXPECT_EQ(status(), "UNDONE: SAVE");
    EXPECT_TRUE(treeItem({"MACHINES", "M1", "PUMP"}));
    EXPECT_EQ(listItems("list_01"), (QStringList{"M1", "M2"})) << "the page follows the store";
    EXPECT_FALSE(starred());

    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(wholeStore(), purged);
    EXPECT_EQ(status(), "REDONE: SAVE");
    EXPECT_EQ(listItems("list_01"), QStringList{"M2"});
    EXPECT_TRUE(starred());
}

TEST_F(Undo, TheMenuNamesTheStepsAndAPageWhoseObjectIsGoneGivesWayToTheIdleView) {
    EXPECT_FALSE(hasUndoEntries()) << "no entries before the first step";

    chooseMenu("ADD", "MACHINE");
    typeInto(textInput(), "M3");
    clickButton("ADD");
    clickButton("SAVE");
    doubleClickTree({"MACHINES", "M3", "PUMP"});
    // Clicking the proposed name stores the atto at once, without a SAVE, so it is a step of its
    // own on top of the one that added M3.
    clickListItem("list_01", "M3_01_PMPA");
    EXPECT_EQ(undoEntries(), (QStringList{"UNDO ADD M3_01_PMPA", "(REDO)"}));

    chooseMenu("PROJECT", "UNDO ADD M3_01_PMPA");
    EXPECT_EQ(records({"MACHINES", "M3"}), "[]");
    EXPECT_EQ(title(), "M3") << "the page of the machine stays";
    // The undone step moves to the redo side and the one below it becomes the next to undo.
    EXPECT_EQ(undoEntries(), (QStringList{"UNDO SAVE", "REDO ADD M3_01_PMPA"}));
    chooseMenu("PROJECT", "UNDO SAVE");
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, QStringList()) << "M3 is gone: the idle view";
    EXPECT_FALSE(treeItem({"MACHINES", "M3"}));
    EXPECT_EQ(undoEntries(), (QStringList{"(UNDO)", "REDO SAVE"}));
    EXPECT_FALSE(starred());

    // A new change drops what could be redone.
    chooseMenu("PROJECT", "REDO SAVE");
    EXPECT_TRUE(treeItem({"MACHINES", "M3", "PUMP"}));
    chooseMenu("MACHINE SETTINGS", "MODIFY");
    typeInto(headerInput(), "110");
    clickListItem("list_01", "VOLTAGE");
    doubleClickRow(0);
    // After REDO SAVE the ADD of M3_01_PMPA could still be redone. The new edit discards it, which
    // leaves REDO greyed.
    EXPECT_EQ(undoEntries(), (QStringList{"UNDO EDIT MACHINE SETTINGS", "(REDO)"}));

    // Another project starts a fresh history (at level 0 the plain copy is
    // the one opened).
    Database::exportDatbase();
    gui::runCommand([this] {
        gui::FrameHeader::openProjectArgument(workspaceFile("CORVANE/PROJECTS/P/P_DUMMY.cvp"));
    });
    settle();
    EXPECT_EQ(status(), "Project - Succesfully Opened");
    EXPECT_FALSE(hasUndoEntries());
    EXPECT_EQ(core::UndoHistory::undoName(), "");
    EXPECT_FALSE(starred());
}

TEST_F(Undo, AFullHistoryDropsTheOldestStepsAndSaysSo) {
    // Two steps are kept, so the third edit below pushes out the first. The other limit is set
    // high so that it plays no part.
    core::UndoHistory::setLimits({2, std::size_t(1) << 30});
    chooseMenu("MACHINE SETTINGS", "MODIFY");
    clickListItem("list_01", "VOLTAGE");
    for (const char* volts : {"110", "120"}) {
        typeInto(headerInput(), volts);
        doubleClickRow(0);
        EXPECT_FALSE(status().contains("DROPPED")) << volts;
    }
    typeInto(headerInput(), "130");
    // The third edit goes to the second row, so the two before it are the ones that changed M1.
    doubleClickRow(1);
    EXPECT_TRUE(status().endsWith("\nUNDO HISTORY FULL - THE OLDEST 1 STEPS WERE DROPPED"))
        << status().toStdString();

    undoKey();
    undoKey();
    // The two undos take back 130 and 120. The edit to 110 was the dropped step, so there is
    // nothing left to undo.
    EXPECT_EQ(undoEntries(), (QStringList{"(UNDO)", "REDO EDIT MACHINE SETTINGS"}));
    EXPECT_EQ(records({"MACHINE SETTINGS", "M1"}), "[['MACHINE SETTINGS', 'M1', 'VOLTAGE', '110']]")
        << "the first edit stays";
    // The saved value was 400, and with the first step gone undo can no longer get back to it, so
    // the project stays unsaved.
    EXPECT_TRUE(starred());
}
