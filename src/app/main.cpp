#include "app/process_state.h"
#include "shell/master_frame.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    core::resetProcessState();
    gui::MasterFrame window;
    window.show();
    return app.exec();
}
