#pragma once

#include <QLabel>

namespace gui {

// The status line of the footer. A message wider than the window wraps
// (at blanks where it can, anywhere in a long path) and the footer grows to
// show every line: a message of several lines is never cut off.
class StatusLine : public QLabel {
    Q_OBJECT

  public:
    // The footer is never lower than this.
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
