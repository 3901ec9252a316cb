#pragma once

#include <QLabel>

namespace gui {

// The status line along the top of the footer, one line high. A message
// wider than the window wraps (at blanks where it can, anywhere in a long
// path) and the line grows to show every line, the footer with it where the
// footer's own height is not enough: a message of several lines is never
// cut off.
class StatusLine : public QLabel {
    Q_OBJECT

  public:
    // The footer's height; it is never lower.
    static constexpr int kLeastHeight = 50;

    explicit StatusLine(QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The text laid out in lines for a width; its height.
    int layoutHeight(int width) const;
};

}  // namespace gui
