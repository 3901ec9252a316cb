#pragma once

#include "core/exchange/project_diff.h"
#include "core/store/database.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace gui {

// What a MANIFEST IMPORT would change, shown before anything is stored: one
// row per value that changes (old and new value), per data edit that goes,
// per atto, machine or setting added, changed or removed; the cells that
// hold the value an atto has now are counted in one line and listed only
// when asked for. Also the workbook rows the import would report invalid.
// APPLY accepts the dialog; CANCEL and Esc reject it.
class ManifestReview : public QDialog {
  public:
    // What the dialog shows, worked out from a preview where the work of a
    // large import may run: off the window's thread, with the preview.
    struct Contents {
        core::ManifestChanges changes;
        int valid = 0;
        QStringList invalidRows;
    };
    static Contents contentsOf(const core::Database::ManifestPreview& preview);

    ManifestReview(QWidget* parent, const QString& file, Contents contents);

    // One row per change (then the unchanged values, when shown); the model
    // makes the cells when they are shown, so a large import opens at once.
    QTableView* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    // "30 VALUES PINNED AS DATA EDITS, UNCHANGED"
    QLabel* pinnedSummary() const { return pinned_; }
    // Lists the unchanged values below the changes, or hides them again.
    QPushButton* showPinnedButton() const { return showPinned_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    QTableView* table_;
    QLabel* summary_;
    QLabel* pinned_;
    QPushButton* showPinned_;
    QPushButton* apply_;
    QPushButton* cancel_;
};

}  // namespace gui
