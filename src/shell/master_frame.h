#pragma once

#include <QMainWindow>

namespace gui {

// The one main window of the program.
class MasterFrame : public QMainWindow {
    Q_OBJECT

  public:
    explicit MasterFrame(QWidget* parent = nullptr);
};

}  // namespace gui
