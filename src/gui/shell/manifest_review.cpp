#include "gui/shell/manifest_review.h"

#include "core/model/style_slots.h"
#include "gui/kit/keyboard.h"
#include "gui/kit/style.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace gui {

using V = core::FrameVisualization;

namespace {

struct Row {
    QString kind;
    QString machine;
    QString tag;
    QString member;
    QString oldValue;
    QString newValue;
};

QString changeName(core::ProjectChange::Change c) {
    switch (c) {
        case core::ProjectChange::Change::Added:
            return QStringLiteral("ADDED");
        case core::ProjectChange::Change::Removed:
            return QStringLiteral("REMOVED");
        case core::ProjectChange::Change::Moved:
            return QStringLiteral("MOVED");
        case core::ProjectChange::Change::Changed:
            break;
    }
    return QStringLiteral("CHANGED");
}

// The key of a change spread over the machine, tag and member columns.
Row rowOf(const core::ProjectChange& c) {
    Row r;
    r.kind = c.kind + QLatin1Char(' ') + changeName(c.change);
    const QStringList& k = c.key;
    if ((c.kind == QLatin1String("ATTO") || c.kind == QLatin1String("DATA EDIT")) &&
        k.size() >= 2) {
        r.machine = k[0];
        r.tag = k[1];
        r.member = k.mid(2).join(QLatin1Char(' '));
    } else if (c.kind == QLatin1String("SETTING") && !k.isEmpty()) {
        r.machine = k[0];
        r.member = k.mid(1).join(QLatin1Char(' '));
    } else if (c.kind == core::records::CONFIG_SYSTEM && !k.isEmpty()) {
        r.machine = k.join(QLatin1Char(' '));
    } else {
        r.member = k.join(QLatin1Char(' '));
    }
    r.oldValue = c.oldValue.value_or(QString());
    r.newValue = c.newValue.value_or(QString());
    if (!c.textDiff.isEmpty())
        r.newValue = c.textDiff.join(QLatin1Char('\n'));
    return r;
}

const QStringList kHeadings{QStringLiteral("KIND"),      QStringLiteral("MACHINE"),
                            QStringLiteral("TAG"),       QStringLiteral("MEMBER"),
                            QStringLiteral("OLD VALUE"), QStringLiteral("NEW VALUE")};

class ChangeModel : public QAbstractTableModel {
  public:
    ChangeModel(core::ProjectDiff diff, QObject* parent)
        : QAbstractTableModel(parent), diff_(std::move(diff)) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(diff_.changes.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(kHeadings.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const Row r = rowOf(diff_.changes[index.row()]);
        switch (index.column()) {
            case 0:
                return r.kind;
            case 1:
                return r.machine;
            case 2:
                return r.tag;
            case 3:
                return r.member;
            case 4:
                return r.oldValue;
            default:
                return r.newValue;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return kHeadings.value(section);
        return {};
    }

  private:
    core::ProjectDiff diff_;
};

}  // namespace

ManifestReview::ManifestReview(QWidget* parent, const QString& file,
                               const core::Database::ManifestPreview& preview)
    : QDialog(parent) {
    setObjectName(QStringLiteral("manifest_review"));
    setWindowTitle(QStringLiteral("MANIFEST IMPORT - ") + QFileInfo(file).fileName());
    setModal(true);
    applyBackground(this, V::BgColorTypeC);

    core::ProjectDiff diff = core::diffRecords(preview.before, preview.after);
    int added = 0;
    int changed = 0;
    int removed = 0;
    for (const core::ProjectChange& c : diff.changes) {
        switch (c.change) {
            case core::ProjectChange::Change::Added:
                ++added;
                break;
            case core::ProjectChange::Change::Removed:
                ++removed;
                break;
            case core::ProjectChange::Change::Changed:
            case core::ProjectChange::Change::Moved:
                ++changed;
                break;
        }
    }

    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("review_summary"));
    summary_->setText(
        QStringLiteral("%1 ADDED   %2 CHANGED   %3 REMOVED\n%4 VALID ROWS   %5 INVALID ROWS%6")
            .arg(added)
            .arg(changed)
            .arg(removed)
            .arg(preview.valid)
            .arg(preview.invalidRows.size())
            .arg(preview.invalidRows.isEmpty()
                     ? QString()
                     : QStringLiteral(": ") + preview.invalidRows.join(QLatin1Char(','))));
    applyReadableStyle(summary_, V::BgColorTypeC, V::FontTypeA);
    layout->addWidget(summary_);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("review_table"));
    table_->setModel(new ChangeModel(std::move(diff), table_));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setFont(slotFont(V::FontTypeD));
    // Columns as wide as the headings and the first rows need: measuring
    // every row of a large change set would take as long as showing it.
    table_->horizontalHeader()->setResizeContentsPrecision(100);
    table_->resizeColumnsToContents();
    layout->addWidget(table_, 1);

    auto* buttons = new QDialogButtonBox(this);
    apply_ = buttons->addButton(QStringLiteral("APPLY"), QDialogButtonBox::AcceptRole);
    apply_->setObjectName(QStringLiteral("review_apply"));
    cancel_ = buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("review_cancel"));
    for (QPushButton* b : {apply_, cancel_})
        applyReadableStyle(b, V::BgColorTypeA, V::FontTypeA);
    addAccessKey(apply_, Qt::Key_A);
    addAccessKey(cancel_, Qt::Key_C);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(std::max(charsWide(this, 100), 800), 520);
}

}  // namespace gui
