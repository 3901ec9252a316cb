#include "app/process_state.h"
#include "pages/framework/background_run.h"
#include "shell/master_frame.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    gui::startScriptThread();
    core::resetProcessState();
    gui::MasterFrame window;
    window.show();
    return app.exec();
}
