#pragma once

#include "core/checks/finding.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <set>

namespace gui {

using SeveritySet = std::set<core::Finding::Severity>;

// The findings of a check as rows of a view: one row per finding, made
// only as the view shows it, so ten thousand findings cost no widgets.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Severity, Machine, Tag, Member, Message, Rule, ColumnCount };

    explicit FindingsModel(QObject* parent = nullptr);
    void setFindings(core::Findings findings);
    const core::Finding& finding(int row) const { return findings_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text of a cell as the view shows it.
    QString cell(int row, int column) const;

  private:
    core::Findings findings_;
};

// The rows of the severities shown whose texts hold the filter text
// (letter case not counting), in the model's order.
class FindingsFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit FindingsFilter(QObject* parent = nullptr);
    void setShown(const SeveritySet& severities, const QString& text);

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

  private:
    SeveritySet shown_;
    QString text_;
};

}  // namespace gui
