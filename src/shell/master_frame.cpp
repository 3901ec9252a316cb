#include "shell/master_frame.h"

#include "database/database.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace gui {

MasterFrame::MasterFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(core::Database::windowTitle());
    setCentralWidget(new QLabel(core::Database::SOFTWARE_NAME, this));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.width() * 3 / 4, area.height() * 3 / 4);
        move(area.center() - rect().center());
    }
}

}  // namespace gui
