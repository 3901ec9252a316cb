/*
 * Keeps a check's findings as a flat table and filters it by severity and text. setFindings swaps
 * the list under a model reset, after which views ask for texts through data, which takes them
 * from cell. The filter reads the same cell texts from its source model, so it matches what the
 * view shows, not the raw fields.
 */
#include "gui/pages/checks/findings_model.h"

namespace gui {

using core::Finding;

FindingsModel::FindingsModel(QObject* parent) : QAbstractTableModel(parent) {}

void FindingsModel::setFindings(core::Findings findings) {
    // Indexes held by views and the filter's row mapping refer to the old list; the reset drops
    // them before rows they name can vanish.
    beginResetModel();
    findings_ = std::move(findings);
    endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for children of a cell. Findings have none, and a count here would make
    // a tree view nest the table.
    return parent.isValid() ? 0 : static_cast<int>(findings_.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString FindingsModel::cell(int row, int column) const {
    const Finding& f = finding(row);
    switch (column) {
        case Severity:
            return core::severityName(f.severity).toUpper();
        case Machine:
            return f.machine;
        case Tag:
            return f.tag;
        case Member:
            return f.member;
        case Message:
            return f.message;
        case Rule:
            return f.rule;
        default:
            return {};
    }
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    // finding() indexes the list unchecked, so a stale row has to stop here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    if (role == Qt::ToolTipRole && index.column() == Message)
        return finding(index.row()).message;
    return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kHeadings[] = {"SEVERITY", "MACHINE", "TAG",
                                            "MEMBER",   "MESSAGE", "RULE"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeadings[section])
                                                 : QVariant();
}

FindingsFilter::FindingsFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    shown_ = {Finding::Severity::Error, Finding::Severity::Warning, Finding::Severity::Note};
}

void FindingsFilter::setShown(const SeveritySet& severities, const QString& text) {
    shown_ = severities;
    // Blank input trims to an empty text, which lets through every row of a shown severity.
    text_ = text.trimmed();
    invalidateFilter();
}

bool FindingsFilter::filterAcceptsRow(int row, const QModelIndex&) const {
    const auto* model = static_cast<const FindingsModel*>(sourceModel());
    if (shown_.count(model->finding(row).severity) == 0)
        return false;
    if (text_.isEmpty())
        return true;
    // One cell must hold the whole text; words spread over two columns do not match.
    for (int c = 0; c < FindingsModel::ColumnCount; ++c) {
        if (model->cell(row, c).contains(text_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace gui
