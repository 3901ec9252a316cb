/*
 * Fits the shown columns of a tree view to their contents and works out how wide a view must be to
 * show them. A fitter object belongs to the view, is found again by its object name, and refits
 * when the viewport is resized or shown or a branch opens or closes. It keeps the widths it
 * measured, and widthForColumns reads those; without a fitter it measures the columns itself.
 * After rows change, the kept widths are those of the last fit until another one runs.
 */
#include "gui/kit/table_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace gui {

namespace {

// A column's heading and its widest cell.
int columnNeeds(QTreeView* view, int column) {
    return std::max(view->header()->sectionSizeHint(column),
                    static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column));
}

// The class declares no Q_OBJECT, so it is looked up by object name and cast statically: no other
// direct child of the view may bear that name.
class ColumnFitter : public QObject {
  public:
    explicit ColumnFitter(QTreeView* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("column_fitter"));
        view->viewport()->installEventFilter(this);
        // A stretched last section would take the spare width that fit shares out among all shown
        // columns.
        view->header()->setStretchLastSection(false);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        connect(view, &QTreeView::expanded, this, &ColumnFitter::fit);
        connect(view, &QTreeView::collapsed, this, &ColumnFitter::fit);
    }

    void fit() {
        // Resizing sections can bring a scroll bar in or out, which resizes the viewport and calls
        // fit again through eventFilter; the nested call ends here.
        if (fitting_)
            return;
        fitting_ = true;
        QHeaderView* header = view_->header();
        QList<int> shown;
        QList<int>& widths = needs_;
        widths.clear();
        int total = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            // Section by section: a mode set for the whole header would give
            // hidden columns their width back.
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            const int width = columnNeeds(view_, c);
            shown.push_back(c);
            widths.push_back(width);
            total += width;
        }
        if (!shown.isEmpty()) {
            // A viewport of 400 and needs of 100, 120 and 80 leave 100 to spare: share is 33, rest
            // is 1, and the widths become 134, 153 and 113. Where the needs exceed the viewport,
            // spare is 0 and each column keeps its need.
            const int spare = std::max(0, view_->viewport()->width() - total);
            const int share = spare / static_cast<int>(shown.size());
            int rest = spare % static_cast<int>(shown.size());
            for (qsizetype i = 0; i < shown.size(); ++i) {
                int width = widths[i] + share;
                if (rest > 0) {
                    ++width;
                    --rest;
                }
                header->resizeSection(shown[i], width);
            }
        }
        fitting_ = false;
    }

    // What each shown column needed at the last fit, left to right.
    const QList<int>& needs() const { return needs_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit();
        return QObject::eventFilter(watched, event);
    }

  private:
    QTreeView* view_;
    QList<int> needs_;
    bool fitting_ = false;
};

}  // namespace

void fitColumnsToContents(QTreeView* view) {
    // Measured in the fonts the style sheet gives.
    view->ensurePolished();
    auto* fitter = static_cast<ColumnFitter*>(
        view->findChild<QObject*>(QStringLiteral("column_fitter"), Qt::FindDirectChildrenOnly));
    if (!fitter)
        fitter = new ColumnFitter(view);
    fitter->fit();
}

}  // namespace gui

namespace gui {

int widthForColumns(QTreeView* view, int columns) {
    int width = 2 * view->frameWidth();
    if (view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += view->verticalScrollBar()->sizeHint().width();
    // The fitter has just measured the columns: measuring a long table
    // again would cost as much.
    QList<int> needs;
    if (auto* fitter = static_cast<ColumnFitter*>(view->findChild<QObject*>(
            QStringLiteral("column_fitter"), Qt::FindDirectChildrenOnly))) {
        needs = fitter->needs();
    } else {
        for (int c = 0; c < view->header()->count(); ++c) {
            if (!view->header()->isSectionHidden(c))
                needs.push_back(columnNeeds(view, c));
        }
    }
    // A count beyond the shown columns takes them all; 0 leaves just the frame and the scroll bar.
    for (qsizetype i = 0; i < needs.size() && (columns < 0 || i < columns); ++i)
        width += needs[i];
    return width;
}

}  // namespace gui
