#pragma once

class QTreeView;

namespace gui {

// Makes every shown column as wide as its heading and its widest cell and
// shares the spare width out evenly, now and whenever the view changes
// size or opens or closes a branch. A view too narrow for its columns
// scrolls sideways instead of cutting texts short.
void fitColumnsToContents(QTreeView* view);

// The width the view needs to show its first `columns` shown columns
// (every shown column when negative) without scrolling sideways, its
// frame and vertical scroll bar included.
int widthForColumns(QTreeView* view, int columns = -1);

}  // namespace gui
