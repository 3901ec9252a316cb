// The CHECK page as a user works with it: CHECK lists the findings, the
// severity buttons and the filter narrow them, a double click shows the
// atto's data, and the rules are edited like the ALL script.
#include "gui/pages/checks/check_page.h"
#include "core/store/check_rules.h"
#include "gui/kit/question_popup.h"
#include "gui/pages/model/viewers_page.h"
#include "support/gui_fixture.h"

#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

using core::Database;
using core::Value;

namespace {

class CheckPage : public GuiFixture {
  protected:
    // Machine M1 with two pumps; the second's POWER edited to a text.
    static void plant() {
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "POWER"});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
        add({"MACHINES", "M1", "PUMP", "A_02_P_01", Value::makeDict()});
        // Both pumps get 5.5 from the default table. The edit below turns only the second one's
        // value into a text, so the two differ in kind, which the check reports as mixed-kinds.
        add({"DEFAULT DATA", "PUMP", "TABLE", Value::makeDict({{"POWER", "5.5"}})});
        add({"DATA EDITS", "M1", "PUMP", "A_02_P_01", "POWER", "high"});
        // No atto A_07_P_01 is added to M1, so this edit belongs to nothing. It is the source of
        // the orphan-data-edit error.
        add({"DATA EDITS", "M1", "PUMP", "A_07_P_01", "POWER", "1"});
    }

    static gui::FrameCheck* checkPage() {
        // The cast is not checked at run time; it relies on the page registered as CHECK being a
        // FrameCheck.
        return static_cast<gui::FrameCheck*>(gui::Frames::getFrame("CHECK"));
    }
    static QTreeView* findings() { return page()->findChild<QTreeView*>("findings"); }

    // The rows as shown: severity, machine, tag, member and rule.
    static QStringList rows() {
        QStringList out;
        QTreeView* view = findings();
        // Without a findings view the result is an empty list, the same as for a view with no
        // rows.
        for (int r = 0; view && r < view->model()->rowCount(); ++r) {
            QStringList cells;
            // Column 4 is left out of the joined text. Empty cells still add their space, so a
            // finding with only a severity and a rule reads "NOTE", four spaces, then the rule.
            for (int c : {0, 1, 2, 3, 5})
                cells.push_back(view->model()->index(r, c).data().toString());
            out.push_back(cells.join(" "));
        }
        return out;
    }

    static void doubleClickFinding(int row) {
        QTreeView* view = findings();
        const QModelIndex cell = view->model()->index(row, 0);
        // The row must be in view first: visualRect gives viewport coordinates, and a click
        // outside the visible part would miss the row. For the same reason the events go to the
        // viewport and not to the view.
        view->scrollTo(cell);
        const QPoint at = view->visualRect(cell).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
};

}  // namespace

TEST_F(CheckPage, CheckListsTheFindingsAndADoubleClickShowsTheAtto) {
    plant();
    openProject("P", 4);
    chooseMenu("CHECK", "FINDINGS");
    ASSERT_EQ(title(), "CHECK > FINDINGS");
    EXPECT_TRUE(rows().isEmpty());
    clickButton("CHECK");
    // The error stands before the warning. The tests below rely on this order when they address
    // findings by row: 0 is the orphan edit, 1 the mixed kinds.
    EXPECT_EQ(rows(), (QStringList{"ERROR M1 A_07_P_01 POWER orphan-data-edit",
                                   "WARNING M1 A_02_P_01 POWER mixed-kinds"}));
    EXPECT_EQ(status(), "CHECK FINISHED: 1 ERRORS, 1 WARNINGS, 0 NOTES");

    // A finding on a value tells where the value came from.
    QTest::mouseClick(findings()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      findings()->visualRect(findings()->model()->index(1, 0)).center());
    settle();
    EXPECT_TRUE(checkPage()->detailsLabel()->text().endsWith(
        "POWER = high \u00b7 DEFAULT TABLE \u00b7 then DATA EDIT"))
        << checkPage()->detailsLabel()->text().toStdString();

    // The severities and the text filter narrow the list.
    click(page()->findChild<QPushButton*>("severity_error"));
    // The severity button works as a switch: this click hides the errors, the next one brings them
    // back.
    EXPECT_EQ(rows(), QStringList{"WARNING M1 A_02_P_01 POWER mixed-kinds"});
    click(page()->findChild<QPushButton*>("severity_error"));
    // Typed in lower case on purpose: the filter finds A_07_P_01 whatever the case.
    typeInto(headerInput(), "a_07");
    EXPECT_EQ(rows(), QStringList{"ERROR M1 A_07_P_01 POWER orphan-data-edit"});
    // Selecting all and deleting empties the filter by keyboard, after which both findings must be
    // listed again.
    QTest::keyClick(headerInput(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(headerInput(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(rows().size(), 2);

    // The edit's atto is gone: nothing to show, the status line says so.
    doubleClickFinding(0);
    // The shown path must still be the CHECK page: a finding whose atto is missing does not lead
    // the user away.
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, (QStringList{"CHECK", "FINDINGS"}));
    EXPECT_EQ(status(), "A_07_P_01 IS NOT ON MACHINE M1");
    // The other finding's atto, chosen on its VIEWER DATA page.
    doubleClickFinding(1);
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, (QStringList{"VIEWER DATA", "M1", "PUMP"}));
    auto* data = static_cast<gui::FrameData*>(gui::Frames::getFrame("VIEWER DATA"));
    EXPECT_EQ(data->CURRENT_ATTO, "A_02_P_01");
    EXPECT_EQ(tableRows(), (QList<QStringList>{
                               {"COMPONENT_ID", "1"}, {"SUBSYSTEM_ID", "2"}, {"POWER", "high"}}));

    // Back on the page, the last check is still listed.
    chooseMenu("CHECK", "FINDINGS");
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(CheckPage, TenThousandFindingsAreRowsOfOneViewNotWidgets) {
    plant();
    openProject("P", 4);
    chooseMenu("CHECK", "FINDINGS");
    gui::FrameCheck* check = checkPage();
    // Every third finding, from i = 0 to 9999, is a warning: 3334 of them, against 6666 notes.
    // Hiding the notes must therefore leave 3334 rows.
    for (int i = 0; i < 10000; ++i) {
        core::Finding f;
        f.severity = i % 3 == 0 ? core::Finding::Severity::Warning : core::Finding::Severity::Note;
        f.rule = "many";
        f.machine = "M1";
        f.tag = QStringLiteral("A_%1_P_01").arg(i);
        f.message = QStringLiteral("finding %1").arg(i);
        check->REPORT.findings.push_back(f);
    }
    // The report is filled by hand and marked as checked, so the page lists these findings without
    // a run of the rules.
    check->CHECKED = true;
    check->UpdateFrame();
    settle();
    EXPECT_EQ(findings()->model()->rowCount(), 10000);
    // The bound is far below the number of findings, so a page that made even one widget per row
    // would fail.
    EXPECT_LT(page()->findChildren<QWidget*>().size(), 200);
    click(page()->findChild<QPushButton*>("severity_note"));
    EXPECT_EQ(findings()->model()->rowCount(), 3334);
}

TEST_F(CheckPage, TheRulesAreEditedAtTheLevelOfTheAllScriptAndAskedAboutBeforeTheyAreLost) {
    plant();
    openProject("P", 2);
    // Reads the menu bar anew on each call, because the entries depend on the level the project
    // was opened at: RULES is absent at level 2 and present at level 1.
    const auto entries = [this] {
        QStringList out;
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() == "CHECK" && top->menu()) {
                for (QAction* a : top->menu()->actions())
                    out.push_back(a->text().trimmed());
            }
        }
        return out;
    };
    EXPECT_EQ(entries(), QStringList{"FINDINGS"});
    openProject("P", 1);
    EXPECT_EQ(entries(), (QStringList{"FINDINGS", "RULES"}));

    chooseMenu("CHECK", "RULES");
    ASSERT_EQ(title(), "CHECK > RULES");
    EXPECT_EQ(textView()->toPlainText(), core::FrameCheck::defaultRulesText());
    // The editor shows the default rules although the store has no CHECK entry; showing them must
    // not write one.
    EXPECT_EQ(Database::list_of_tags.dict().find("CHECK"), nullptr);
    typeInto(textView(), "@project_rule\ndef r(project):\n    return note('hello')");
    EXPECT_TRUE(window_->windowTitle().endsWith(" *"));
    chooseMenu("CHECK", "FINDINGS");
    // Leaving the page with unsaved text opens the question first. The FINDINGS page chosen above
    // appears only once it is answered.
    QWidget* question = gui::openQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), "SAVE CHANGES TO CHECK RULES");
    for (QPushButton* b : question->findChildren<QPushButton*>("question_button")) {
        if (b->text() == "SAVE") {
            click(b);
            // Answering may close the question and take its other buttons with it, so the loop
            // must not go on through the list of pointers.
            break;
        }
    }
    EXPECT_EQ(title(), "CHECK > FINDINGS");
    EXPECT_EQ(core::CheckRules::text(), "@project_rule\ndef r(project):\n    return note('hello')");
    clickButton("CHECK");
    // A rule for the whole project names no machine, tag or member, hence the three empty cells
    // between NOTE and r.
    EXPECT_TRUE(rows().contains("NOTE    r")) << rows().join("|").toStdString();
}
