/*
 * Runs the manifest import through its review window, with a workbook the program has exported
 * itself, and checks what the window lists and what the store holds afterwards. The fixture builds
 * a small project, exports it and then takes one atto out of the store, so that workbook and store
 * differ by a known amount. Tests go through importAnswering, which sits in the import while a
 * timer finds the review and passes it to the test's callback; the callback has to end the review
 * with a button. Stores are compared as serialised text taken before and after.
 */
#include "gui/shell/manifest_review.h"
#include "core/exchange/project_diff.h"
#include "core/store/undo_history.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/shell/frame_header.h"
#include "support/gui_fixture.h"

#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace {

class ManifestReviewWindow : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"VISUALIZATION", "PUMP", core::Value::makeDict({{"TEXT", "S"}, {"NICKNAME", "P"}})});
        add({"MACHINES", "M1", "PUMP", "A_01_P_01", core::Value::makeDict({{"X", 1}})});
        add({"MACHINES", "M1", "PUMP", "A_01_P_02", core::Value::makeDict({{"X", 2}})});
        // Both attos take SPEED from this table, which is where the '1500' in the expected rows
        // comes from.
        add({"DEFAULT DATA", "PUMP", "TABLE", core::Value::makeDict({{"SPEED", "1500"}})});
        // The project is opened before the export because its name, P, is part of the path that
        // workbook() returns.
        openProject("P", 4);
        gui::runInBackground(QStringLiteral("MANIFEST EXPORT"),
                             [] { core::Database::ManifestInterfaceExport(); });
        settle();
        // The store no longer holds what the workbook does.
        core::Database::replace_root_matrix({"MACHINES", "M1", "PUMP", "A_01_P_02"}, {});
    }

    QString workbook() const { return workspaceFile("CORVANE/PROJECTS/P/P_MANIFEST.xlsx"); }

    // Imports through the review, which `answer` sees and closes.
    bool importAnswering(const std::function<void(gui::ManifestReview*)>& answer) {
        // Set before `answer` is called, so that a further tick of the timer, should events run
        // during the answer, does not answer the same review twice.
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The review is created inside the import, so the test holds no pointer to it and has
            // to look for it among the application's windows.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* review = dynamic_cast<gui::ManifestReview*>(w);
                if (review && review->isVisible() && !answered) {
                    answered = true;
                    answer(review);
                }
            }
        });
        // The timer has to run before the import is called: the call comes back only with the
        // review's result, and the tick that answers the review fires in the meantime.
        poll.start(10);
        const bool applied = gui::FrameHeader::importManifestReviewed(workbook());
        // Without this a review that never appeared would go unnoticed, since the checks inside
        // the callback would simply not run.
        EXPECT_TRUE(answered);
        settle();
        return applied;
    }

    // The whole tag store as text: two equal results mean that the records are written
    // identically, not just that a few chosen ones match.
    static QByteArray store() { return core::writeLiteral(core::Database::list_of_tags); }
};

}  // namespace

TEST_F(ManifestReviewWindow, ShowsTheChangeSetAndStoresNothingUntilApply) {
    const QByteArray before = store();
    QStringList rows;
    QString summary;
    // Holds what importAnswering returns, which is true for an applied import; the check below
    // therefore expects false after CANCEL.
    const bool cancelled = importAnswering([&](gui::ManifestReview* review) {
        summary = review->summary()->text();
        // PUMP has one data, SPEED, and one atto is left in the store with the value the workbook
        // also has: one pinned value.
        EXPECT_EQ(review->pinnedSummary()->text(), "1 VALUES PINNED AS DATA EDITS, UNCHANGED");
        const QAbstractItemModel* m = review->table()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells.push_back(m->index(r, c).data().toString());
            rows.push_back(cells.join(QLatin1Char('|')));
        }
        // Checked while the review is still open: building the change set must not have written to
        // the store.
        EXPECT_EQ(store(), before);
        review->cancelButton()->click();
    });
    EXPECT_FALSE(cancelled);
    // The atto the store lost comes back with its value; the other atto's
    // value is what it has now.
    EXPECT_EQ(summary,
              "1 VALUES CHANGED   1 ADDED   0 REMOVED   0 OTHER CHANGES\n2 VALID ROWS   0 "
              "INVALID ROWS");
    // The cells are kind, machine, atto, data, old value and new value. An empty cell leaves two
    // bars side by side, so the atto's row has three in a row, for no data and no old value.
    EXPECT_EQ(rows, QStringList({"ATTO ADDED|M1|A_01_P_02|||'PUMP'",
                                 "DATA VALUE ADDED|M1|A_01_P_02|SPEED||'1500'"}));
    EXPECT_EQ(store(), before);
    EXPECT_EQ(status(), "MANIFEST IMPORT CANCELLED: NOTHING CHANGED");

    // APPLY gives the store the import without review gives.
    const core::Database::Snapshot snapshot = core::Database::takeSnapshot();
    const QString file = workbook();
    ASSERT_TRUE(gui::runInBackground(QStringLiteral("MANIFEST IMPORT"),
                                     [file] { core::Database::ManifestInterfaceImport(file); }));
    // The result of the direct import is the reference. The snapshot then puts the store back, so
    // that the reviewed import starts from the same records.
    const QByteArray imported = store();
    const QString importedStatus = status();
    core::Database::restoreSnapshot(snapshot);
    EXPECT_TRUE(
        importAnswering([](gui::ManifestReview* review) { review->applyButton()->click(); }));
    EXPECT_EQ(store(), imported);
    EXPECT_EQ(status(), importedStatus);
    EXPECT_TRUE(status().endsWith("MANIFEST IMPORTED"));
}

// The import runs on a copy of the store and comes back whole: one step,
// named after the menu entry, that undo takes back and redo repeats.
TEST_F(ManifestReviewWindow, AnAppliedImportIsOneStepOfTheUndoHistory) {
    const QByteArray before = store();
    gui::startCommand(QStringLiteral("MANIFEST IMPORT"), [this] {
        importAnswering([](gui::ManifestReview* review) { review->applyButton()->click(); });
    });
    settle();
    const QByteArray imported = store();
    // If the import changed nothing, the comparisons after undo and redo would hold without
    // proving anything.
    ASSERT_NE(imported, before);
    EXPECT_EQ(core::UndoHistory::undoName(), "MANIFEST IMPORT");

    // The entry's text carries the name of the step, so choosing it by this text also relies on
    // the menu having been renamed after the import.
    chooseMenu("PROJECT", "UNDO MANIFEST IMPORT");
    EXPECT_EQ(store(), before);
    EXPECT_EQ(status(), "UNDONE: MANIFEST IMPORT");
    EXPECT_EQ(core::UndoHistory::undoName(), "") << "the earlier work is no step of its own";
    chooseMenu("PROJECT", "REDO MANIFEST IMPORT");
    EXPECT_EQ(store(), imported);
    EXPECT_EQ(status(), "REDONE: MANIFEST IMPORT");
}

namespace {

// The table's rows as "cell|cell|...".
QStringList rowsOf(const QTableView* table) {
    // Reads the model and not the drawn cells, so rows scrolled out of view are included; a table
    // without rows gives an empty list.
    QStringList rows;
    const QAbstractItemModel* m = table->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells.push_back(m->index(r, c).data().toString());
        rows.push_back(cells.join(QLatin1Char('|')));
    }
    return rows;
}

}  // namespace

TEST_F(ManifestReviewWindow, AWorkbookWithTwoValuesChangedShowsTwoChanges) {
    // The store as exported, with three members: six values.
    add({"MACHINES", "M1", "PUMP", "A_01_P_02", core::Value::makeDict({{"X", 2}})});
    add({"ADD", "DATA", "FLOW"});
    add({"ADD", "DATA", "DUTY"});
    // One table takes the place of the records under PUMP's default data. Two attos with three
    // values each make the six values the review has to account for.
    core::Database::replace_root_matrix(
        {"DEFAULT DATA", "PUMP"},
        {core::Value::makeList(
            {"DEFAULT DATA", "PUMP", "TABLE",
             core::Value::makeDict({{"SPEED", "1500"},
                                    {"FLOW", "12.5"},
                                    {"DUTY", "'Circulation of the cooling water, line one'"}})})});
    // A data edit longer than any changed text: shown on request, its
    // columns widen.
    add({"DATA EDITS", "M1", "PUMP", "A_01_P_01", "DUTY",
         "Circulation of the cooling water of line one and of the heat exchanger in hall two"});
    // Exported again because the fixture's workbook was written before FLOW, DUTY and the data
    // edit existed.
    gui::runInBackground(QStringLiteral("MANIFEST EXPORT"),
                         [] { core::Database::ManifestInterfaceExport(); });
    settle();
    // Two cells edited in the workbook, as a spreadsheet user does.
    QProcess python;
    // The script finds the atto by the third cell of a row and the value's column by its heading,
    // then saves over the same file, so the import below reads the edited copy.
    python.start(QStringLiteral(CORVANE_PYTHON3),
                 {"-c",
                  "import sys, openpyxl\n"
                  "wb = openpyxl.load_workbook(sys.argv[1])\n"
                  "ws = wb['MANIFEST']\n"
                  "heads = [c.value for c in ws[1]]\n"
                  "for row in ws.iter_rows(min_row=2):\n"
                  "    if row[2].value == 'A_01_P_01': row[heads.index('SPEED')].value = 1800\n"
                  "    if row[2].value == 'A_01_P_02': row[heads.index('DUTY')].value = "
                  "'Standby for the circulation pump of line one, started by the level switch'\n"
                  "wb.save(sys.argv[1])\n",
                  workbook()});
    // False when Python could not be started or took longer than a minute; the exit code then
    // covers errors inside the script.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    QStringList rows;
    QStringList allRows;
    QString pinned;
    QStringList cut;
    importAnswering([&](gui::ManifestReview* review) {
        rows = rowsOf(review->table());
        pinned = review->pinnedSummary()->text();
        // Every text of the list fits its column, the changes alone and
        // with the unchanged values shown on request.
        const QTableView* table = review->table();
        // Widths are measured in the table's own font. A text counts as cut when it is wider than
        // its column; one exactly as wide passes.
        const QFontMetrics metrics(table->font());
        auto findCut = [&] {
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                for (int c = 0; c < table->model()->columnCount(); ++c) {
                    const QString text = table->model()->index(r, c).data().toString();
                    if (metrics.horizontalAdvance(text) > table->horizontalHeader()->sectionSize(c))
                        cut.push_back(text);
                }
            }
        };
        findCut();
        // Showing the pinned values adds longer texts, so the columns are measured a second time;
        // both passes collect into `cut`.
        review->showPinnedButton()->click();
        allRows = rowsOf(review->table());
        findCut();
        review->cancelButton()->click();
    });
    EXPECT_EQ(rows, QStringList({"DATA VALUE CHANGED|M1|A_01_P_01|SPEED|'1500'|'1800'",
                                 "DATA VALUE CHANGED|M1|A_01_P_02|DUTY|'Circulation of the cooling "
                                 "water, line one'|'Standby for the circulation pump of line one, "
                                 "started by the level switch'"}));
    // Six values less the two edited: FLOW and DUTY of the first atto, SPEED and FLOW of the
    // second.
    EXPECT_EQ(pinned, "4 VALUES PINNED AS DATA EDITS, UNCHANGED");
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << ": " << cut.join(" / ").toStdString();
    ASSERT_EQ(allRows.size(), 6);
    // The changes keep their place at the top, and the four pinned values follow them.
    EXPECT_EQ(allRows.mid(0, 2), rows);
    EXPECT_TRUE(allRows.contains("DATA VALUE PINNED|M1|A_01_P_01|FLOW|'12.5'|'12.5'"))
        << allRows.join("\n").toStdString();
}
