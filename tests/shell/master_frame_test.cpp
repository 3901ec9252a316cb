#include "shell/master_frame.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

TEST(MasterFrame, OpensWithTitleAndClosesCleanly) {
    auto* window = new gui::MasterFrame;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("CORVANE V.03.08 BY HALVERD"));
    EXPECT_TRUE(window->isVisible());
    QPointer<gui::MasterFrame> guard(window);
    EXPECT_TRUE(window->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
