#include "gui/kit/background_run.h"

#include <QApplication>

#include <gtest/gtest.h>

// One application object for all widget tests, on the offscreen platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::startScriptThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
