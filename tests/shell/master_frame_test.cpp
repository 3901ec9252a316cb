#include "shell/master_frame.h"
#include "shell/gui_state.h"
#include "database/generator.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MasterFrame, OpensAndClosesCleanly) {
    QTemporaryDir dir;
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    gui::resetGuiState();
    core::Generator::WORKSPACE_DIR = dir.path();
    auto* window = new gui::MasterFrame;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    QPointer<gui::MasterFrame> guard(window);
    EXPECT_TRUE(window->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    gui::resetGuiState();
}
