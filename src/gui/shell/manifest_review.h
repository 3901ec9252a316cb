#pragma once

#include "core/exchange/project_diff.h"
#include "core/store/database.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace gui {

// What a MANIFEST IMPORT would change, shown before anything is stored: one
// row per change (kind, machine, tag, member, old value, new value), the
// counts of added, changed and removed records, and the workbook rows the
// import would report invalid. APPLY accepts the dialog; CANCEL and Esc
// reject it.
class ManifestReview : public QDialog {
  public:
    ManifestReview(QWidget* parent, const QString& file,
                   const core::Database::ManifestPreview& preview);

    // One row per change; the model makes the cells when they are shown, so
    // an import of many thousand values opens at once.
    QTableView* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    QTableView* table_;
    QLabel* summary_;
    QPushButton* apply_;
    QPushButton* cancel_;
};

}  // namespace gui
