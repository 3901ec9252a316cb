#include "shell/master_frame.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    gui::MasterFrame window;
    window.show();
    return app.exec();
}
