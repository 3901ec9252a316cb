#include "gui/shell/manifest_review.h"
#include "core/exchange/project_diff.h"
#include "core/store/undo_history.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/shell/frame_header.h"
#include "support/gui_fixture.h"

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
        add({"DEFAULT DATA", "PUMP", "TABLE", core::Value::makeDict({{"SPEED", "1500"}})});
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
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* review = dynamic_cast<gui::ManifestReview*>(w);
                if (review && review->isVisible() && !answered) {
                    answered = true;
                    answer(review);
                }
            }
        });
        poll.start(10);
        const bool applied = gui::FrameHeader::importManifestReviewed(workbook());
        EXPECT_TRUE(answered);
        settle();
        return applied;
    }

    static QByteArray store() { return core::writeLiteral(core::Database::list_of_tags); }
};

}  // namespace

TEST_F(ManifestReviewWindow, ShowsTheChangeSetAndStoresNothingUntilApply) {
    const QByteArray before = store();
    QStringList rows;
    QString summary;
    const bool cancelled = importAnswering([&](gui::ManifestReview* review) {
        summary = review->summary()->text();
        const QAbstractItemModel* m = review->table()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells.push_back(m->index(r, c).data().toString());
            rows.push_back(cells.join(QLatin1Char('|')));
        }
        EXPECT_EQ(store(), before);
        review->cancelButton()->click();
    });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(summary, "3 ADDED   0 CHANGED   0 REMOVED\n2 VALID ROWS   0 INVALID ROWS");
    EXPECT_EQ(rows, QStringList({"ATTO ADDED|M1|A_01_P_02|||'PUMP'",
                                 "DATA EDIT ADDED|M1|A_01_P_01|SPEED||'1500'",
                                 "DATA EDIT ADDED|M1|A_01_P_02|SPEED||'1500'"}));
    EXPECT_EQ(store(), before);
    EXPECT_EQ(status(), "MANIFEST IMPORT CANCELLED: NOTHING CHANGED");

    // APPLY gives the store the import without review gives.
    const core::Database::Snapshot snapshot = core::Database::takeSnapshot();
    const QString file = workbook();
    ASSERT_TRUE(gui::runInBackground(QStringLiteral("MANIFEST IMPORT"),
                                     [file] { core::Database::ManifestInterfaceImport(file); }));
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
    ASSERT_NE(imported, before);
    EXPECT_EQ(core::UndoHistory::undoName(), "MANIFEST IMPORT");

    chooseMenu("PROJECT", "UNDO MANIFEST IMPORT");
    EXPECT_EQ(store(), before);
    EXPECT_EQ(status(), "UNDONE: MANIFEST IMPORT");
    EXPECT_EQ(core::UndoHistory::undoName(), "") << "the earlier work is no step of its own";
    chooseMenu("PROJECT", "REDO MANIFEST IMPORT");
    EXPECT_EQ(store(), imported);
    EXPECT_EQ(status(), "REDONE: MANIFEST IMPORT");
}
