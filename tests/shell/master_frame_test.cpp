/*
 * Checks the main window itself: that it opens and closes without leaving an object behind, how it
 * looks at start-up, and that its built-in icon agrees with the icon files for the desktop. The
 * first test creates and destroys a window by hand and so prepares the configuration path and
 * workspace itself. The tests on MainWindow use the window that the shared fixture provides.
 */
#include "shell/master_frame.h"
#include "database/database.h"
#include "database/generator.h"
#include "pages/framework/frame_logs.h"
#include "shell/gui_state.h"
#include "shell/navigation_tree.h"
#include "support/gui_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using core::Database;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class MainWindow : public GuiFixture {};

}  // namespace

TEST(MasterFrame, OpensAndClosesCleanly) {
    QTemporaryDir dir;
    // Configuration and workspace are pointed at the temporary directory before the window is
    // built, so the test stays out of the user's own files.
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    gui::resetGuiState();
    core::Generator::WORKSPACE_DIR = dir.path();
    auto* window = new gui::MasterFrame;
    // With this attribute Qt deletes the window on close, so it is held by a raw pointer; a smart
    // pointer would delete it a second time.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    QPointer<gui::MasterFrame> guard(window);
    EXPECT_TRUE(window->close());
    // Closing just schedules the deletion. Deferred deletes are sent explicitly here, after which
    // the QPointer reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    gui::resetGuiState();
}

// The desktop's icons (data/icons, installed into the icon theme) are the
// carried icon scaled up pixel for pixel, not artwork of their own.
TEST(MasterFrame, DesktopIconsAreTheCarriedIconScaled) {
    // Both images are brought to RGB32 before comparing, so differences in stored format or alpha
    // do not count.
    const QImage carried = QImage::fromData(gui::MasterFrame::carriedIcon(), "ICO")
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(carried.isNull());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage desktop(QString::fromUtf8(CORVANE_DATA_DIR "/icons/corvane-%1.png").arg(size));
        ASSERT_FALSE(desktop.isNull()) << size;
        // Fast transformation copies the nearest pixel, so at 48 each source pixel becomes a 3 by
        // 3 block. Smooth scaling would blend colours and fail the comparison.
        EXPECT_EQ(desktop.convertToFormat(QImage::Format_RGB32),
                  carried.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation))
            << size;
    }
}

TEST_F(MainWindow, StartsWithTitleStatusAndOnlyWhatLevelFiveAllows) {
    EXPECT_EQ(window_->windowTitle(), "CORVANE V.03.08 BY HALVERD");
    EXPECT_EQ(status(), "CORVANE READY - PROJECT > PROJECT OPEN TO START");
    ASSERT_EQ(window_->menuBar()->actions().size(), 1);
    EXPECT_EQ(window_->menuBar()->actions()[0]->text(), "PROJECT");
    core::FrameLogs::DisplayLog("hello");
    EXPECT_EQ(status(), "hello");
    EXPECT_EQ(gui::FrameNavigationTree::tree->topLevelItemCount(), 0);
    EXPECT_EQ(gui::FrameNavigationTree::tree->headerItem()->text(0), "");
    // The four colour records exist before a project is opened.
    EXPECT_EQ(Database::get_root_matrix({"FRAME COLORS"}).size(), 4u);
    // The idle view: the logo and no page.
    EXPECT_TRUE(page()->findChild<QLabel*>("idle_logo"));
    EXPECT_FALSE(page()->findChild<QLabel*>("header_title"));
}

TEST_F(MainWindow, CarriedIconIsASixteenPixelIcoFile) {
    const QByteArray ico = gui::MasterFrame::carriedIcon();
    EXPECT_EQ(ico.size(), 1406);
    const QImage image = QImage::fromData(ico, "ICO");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_FALSE(window_->windowIcon().isNull());
}
