/*
 * Shows what a manifest import would change and lets the user accept or reject it; the dialog
 * itself imports nothing. contentsOf turns the preview into a change set, which the constructor
 * counts for the summary and then moves into a ChangeModel. The model keeps the changes as they
 * are and makes the text of a row only when the table asks for a cell. Pinned edits follow the
 * real changes as extra rows, shown or hidden by one button, after which columns and dialog are
 * fitted again.
 */
#include "gui/shell/manifest_review.h"

#include "core/model/style_slots.h"
#include "core/store/value_literal.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/keyboard.h"
#include "gui/kit/style.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace gui {

using V = core::FrameVisualization;

namespace {

// One table row as text. The fields stand in column order, and pinnedRow fills them by position,
// so reordering them would put values under the wrong headings.
struct Row {
    QString kind;
    QString machine;
    QString tag;
    QString member;
    QString oldValue;
    QString newValue;
};

// CHANGED is also the result for a value outside the four listed, since the switch has no default.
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
    // A DATA VALUE with the key M1, T7, A, B gives machine M1, tag T7 and member "A B". With fewer
    // than two parts the key falls through to the last branch and appears whole under MEMBER.
    if ((c.kind == QLatin1String("ATTO") || c.kind == QLatin1String("DATA EDIT") ||
         c.kind == QLatin1String("DATA VALUE")) &&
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
    // A line-by-line difference, where there is one, takes the place of the new value; the old
    // value stays in its own column.
    if (!c.textDiff.isEmpty())
        r.newValue = c.textDiff.join(QLatin1Char('\n'));
    return r;
}

// A pinned data edit: the value stays what it is.
Row pinnedRow(const core::Value& edit) {
    // Positions 1, 3, 4 and 5 of the edit supply machine, tag, member and value. The value fills
    // both the old and the new column, as nothing changes.
    const QString value = QString::fromUtf8(core::writeLiteral(edit.at(5)));
    return {QStringLiteral("DATA VALUE PINNED"),
            core::plainText(edit.at(1)),
            core::plainText(edit.at(3)),
            core::plainText(edit.at(4)),
            value,
            value};
}

// The order has to match the column numbers in ChangeModel::data; the length sets the column
// count.
const QStringList kHeadings{QStringLiteral("KIND"),      QStringLiteral("MACHINE"),
                            QStringLiteral("TAG"),       QStringLiteral("MEMBER"),
                            QStringLiteral("OLD VALUE"), QStringLiteral("NEW VALUE")};

// Lines of a value shown on one row; the tooltip has them as they are.
QString oneLine(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QStringLiteral(" \u21b5 "));
    return out;
}

// Rows are numbered with the changes first and the pinned edits after them, so showing or hiding
// the latter never renumbers a change.
class ChangeModel : public QAbstractTableModel {
  public:
    ChangeModel(core::ManifestChanges changes, QObject* parent)
        : QAbstractTableModel(parent), changes_(std::move(changes)) {}
    // A plant's import holds about a million values; freeing them takes a
    // good part of a second, so it happens off the window's thread and
    // closing the review does not stall the window.
    ~ChangeModel() override {
        auto doomed = std::make_shared<core::ManifestChanges>(std::move(changes_));
        QThreadPool::globalInstance()->start([doomed]() mutable { doomed.reset(); });
    }

    void showPinned(bool on) {
        // Without pinned edits the last row would come before the first, and a repeated call would
        // announce rows already there; both end here.
        if (on == showPinned_ || changes_.pinned.empty())
            return;
        // With 10 changes and 3 pinned edits, the rows added or removed are 10 to 12.
        const int first = static_cast<int>(changes_.changes.changes.size());
        const int last = first + static_cast<int>(changes_.pinned.size()) - 1;
        if (on) {
            // rowCount depends on showPinned_, so the flag flips between the begin and end calls:
            // the view must find the old count before and the new one after.
            beginInsertRows({}, first, last);
            showPinned_ = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, first, last);
            showPinned_ = false;
            endRemoveRows();
        }
    }

    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid())
            return 0;
        return static_cast<int>(changes_.changes.changes.size() +
                                (showPinned_ ? static_cast<qsizetype>(changes_.pinned.size()) : 0));
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(kHeadings.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const qsizetype changed = changes_.changes.changes.size();
        // The row is built anew for each cell requested, which costs a little per cell but avoids
        // holding text for every change. With 10 changes, row 10 is pinned edit 0.
        const Row r = index.row() < changed
                          ? rowOf(changes_.changes.changes[index.row()])
                          : pinnedRow(changes_.pinned[std::size_t(index.row() - changed)]);
        QString cell;
        switch (index.column()) {
            case 0:
                cell = r.kind;
                break;
            case 1:
                cell = r.machine;
                break;
            case 2:
                cell = r.tag;
                break;
            case 3:
                cell = r.member;
                break;
            case 4:
                cell = r.oldValue;
                break;
            default:
                cell = r.newValue;
                break;
        }
        // Line breaks are replaced only for display, so a text difference fits its row and the
        // tooltip still shows it line by line.
        return role == Qt::DisplayRole ? oneLine(cell) : cell;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return kHeadings.value(section);
        return {};
    }

  private:
    core::ManifestChanges changes_;
    bool showPinned_ = false;
};

// Rows measured for the column widths: all of a usual change set.
constexpr int kMeasuredRows = 2000;

}  // namespace

// importManifestReviewed calls this in its background run, so it must not touch widgets.
ManifestReview::Contents ManifestReview::contentsOf(
    const core::Database::ManifestPreview& preview) {
    return {core::manifestChanges(preview.before, preview.after, preview.mapped), preview.valid,
            preview.invalidRows};
}

ManifestReview::ManifestReview(QWidget* parent, const QString& file, Contents contents)
    : QDialog(parent) {
    setObjectName(QStringLiteral("manifest_review"));
    setWindowTitle(QStringLiteral("MANIFEST IMPORT - ") + QFileInfo(file).fileName());
    setModal(true);
    applyBackground(this, V::BgColorTypeC);

    // Refers into `contents`, whose changes are later moved into the model. The counts, the pinned
    // ones included, therefore have to be taken before that.
    core::ManifestChanges& changes = contents.changes;
    int values = 0;
    int added = 0;
    int others = 0;
    int removed = 0;
    for (const core::ProjectChange& c : changes.changes.changes) {
        // A DATA VALUE counts as a changed value even when it was added or removed, so the ADDED
        // and REMOVED totals cover the other kinds only.
        if (c.kind == QLatin1String("DATA VALUE")) {
            ++values;
            continue;
        }
        switch (c.change) {
            case core::ProjectChange::Change::Added:
                ++added;
                break;
            case core::ProjectChange::Change::Removed:
                ++removed;
                break;
            case core::ProjectChange::Change::Changed:
            case core::ProjectChange::Change::Moved:
                ++others;
                break;
        }
    }
    const qsizetype pinned = static_cast<qsizetype>(changes.pinned.size());

    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("review_summary"));
    // With invalid rows 4 and 9 the text ends in "2 INVALID ROWS: 4,9"; with none, the last marker
    // becomes empty.
    summary_->setText(
        QStringLiteral("%1 VALUES CHANGED   %2 ADDED   %3 REMOVED   %4 OTHER CHANGES\n%5 VALID "
                       "ROWS   %6 INVALID ROWS%7")
            .arg(values)
            .arg(added)
            .arg(removed)
            .arg(others)
            .arg(contents.valid)
            .arg(contents.invalidRows.size())
            .arg(contents.invalidRows.isEmpty()
                     ? QString()
                     : QStringLiteral(": ") + contents.invalidRows.join(QLatin1Char(','))));
    applyReadableStyle(summary_, V::BgColorTypeC, V::FontTypeA);
    layout->addWidget(summary_);

    // The cells that change nothing: one line, listed on request.
    auto* pinnedRow = new QHBoxLayout;
    pinned_ = new QLabel(core::pinnedLine(pinned), this);
    pinned_->setObjectName(QStringLiteral("review_pinned"));
    applyReadableStyle(pinned_, V::BgColorTypeC, V::FontTypeA);
    showPinned_ = new QPushButton(QStringLiteral("SHOW THEM"), this);
    showPinned_->setObjectName(QStringLiteral("review_show_pinned"));
    showPinned_->setCheckable(true);
    showPinned_->setEnabled(pinned > 0);
    applyReadableStyle(showPinned_, V::BgColorTypeA, V::FontTypeA);
    pinnedRow->addWidget(pinned_);
    pinnedRow->addWidget(showPinned_);
    pinnedRow->addStretch(1);
    layout->addLayout(pinnedRow);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("review_table"));
    // A view does not own its model, so the table is made the parent and the model is destroyed
    // with it.
    auto* model = new ChangeModel(std::move(changes), table_);
    table_->setModel(model);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->setVisible(false);
    // Fixed rows keep the default height, so the view does not measure the contents of a large
    // import to size them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setFont(slotFont(V::FontTypeD));
    QHeaderView* header = table_->horizontalHeader();
    // Columns as wide as their texts (a stretched last column would be cut
    // short by wide columns before it), up to 100 characters each: a longer
    // text is elided in the middle and whole in its tooltip. Every column
    // can be resized by hand; the table scrolls sideways when needed.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // Limits how many rows are measured for each column. In a larger set, a wider text outside the
    // measured rows is elided until the column is widened.
    header->setResizeContentsPrecision(kMeasuredRows);
    // Returns the total width after the limit is applied: columns measured at 300 and 900 with a
    // limit of 700 become 300 and 700, and the result is 1000.
    auto fitColumns = [table = table_] {
        table->resizeColumnsToContents();
        QHeaderView* h = table->horizontalHeader();
        const int widest = charsWide(table, 100);
        int width = 0;
        for (int c = 0; c < h->count(); ++c) {
            h->resizeSection(c, std::min(h->sectionSize(c), widest));
            width += h->sectionSize(c);
        }
        return width;
    };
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
    // Wide enough for the columns, within the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1600;
    auto fitDialog = [this, layout, screenWidth](int columns) {
        // Everything beside the columns: table borders, layout margins and a vertical scroll bar,
        // counted whether or not one is showing.
        const int frame = 2 * table_->frameWidth() +
                          table_->verticalScrollBar()->sizeHint().width() +
                          layout->contentsMargins().left() + layout->contentsMargins().right();
        // On a screen 1920 wide the upper limit is 1728, so a need of 2400 gives 1728; the lower
        // limit is at least 800.
        const int wide = std::clamp(columns + frame, std::max(charsWide(this, 100), 800),
                                    std::max(800, screenWidth * 9 / 10));
        // The dialog only grows here, so a size the user has enlarged by hand survives a toggle,
        // and hiding the pinned rows does not shrink it.
        resize(std::max(wide, width()), std::max(height(), 560));
    };
    fitDialog(fitColumns());
    connect(
        showPinned_, &QPushButton::toggled, this,
        guarded([this, model, fitColumns, fitDialog](bool on) {
            // The rows change before the columns are measured, so that newly shown texts count.
            // The new fit also replaces column widths set by hand.
            model->showPinned(on);
            fitDialog(fitColumns());
            showPinned_->setText(on ? QStringLiteral("HIDE THEM") : QStringLiteral("SHOW THEM"));
        }));
}

}  // namespace gui
