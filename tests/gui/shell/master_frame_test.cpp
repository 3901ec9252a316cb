/*
 * Checks the main window from its opening to its deletion: the icons, what it shows before a
 * project is open, and how logo, panes and footer take their sizes. Two tests do without the
 * fixture, one building its own window over a temporary workspace and one reading only picture
 * files. The others use the fixture's window and call settle() after a change before they measure,
 * because Qt carries out much of its layout work through posted events. Sizes are read from the
 * live widgets, and for the footer's colours from a grabbed picture.
 */
#include "gui/shell/master_frame.h"
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "gui/kit/style.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/gui_state.h"
#include "gui/shell/navigation_tree.h"
#include "gui/shell/status_line.h"
#include "support/gui_fixture.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using core::Database;

namespace {

class MainWindow : public GuiFixture {};

}  // namespace

TEST(MasterFrame, OpensAndClosesCleanly) {
    QTemporaryDir dir;
    // Settings file and workspace are directed into the temporary directory before the window is
    // built, so its constructor already finds them there.
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    // Reset here and again at the end, so that the test neither starts from the GUI state of an
    // earlier one nor leaves its own behind.
    gui::resetGuiState();
    core::Generator::WORKSPACE_DIR = dir.path();
    auto* window = new gui::MasterFrame;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // Turns null when the window is destroyed, which lets the test ask about it after the close
    // without touching a dangling pointer.
    QPointer<gui::MasterFrame> guard(window);
    EXPECT_TRUE(window->close());
    // Closing a window with WA_DeleteOnClose only posts its deletion. The event is sent here
    // explicitly, since no event loop runs that would deliver it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    gui::resetGuiState();
}

// The desktop's icons are drawn as SVG (data/icons) and rendered by the
// build at every size the icon theme asks for: edges drawn at each size,
// not a 16-pixel picture blown up in blocks.
TEST(MasterFrame, DesktopIconsAreRenderedAtEverySize) {
    const std::pair<const char*, const char*> icons[] = {
        {"apps", "corvane"},
        {"mimetypes", "application-x-corvane-project"},
        {"mimetypes", "application-x-corvane-engine"},
        {"mimetypes", "application-x-corvane-generator"}};
    for (const auto& [kind, name] : icons) {
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // The size fills both places marked %1, then kind and name fill the other two: 16,
            // apps and corvane give 16x16/apps/corvane.png.
            const QImage icon(QStringLiteral(CORVANE_ICON_DIR "/%1x%1/%2/%3.png")
                                  .arg(size)
                                  .arg(QLatin1String(kind), QLatin1String(name)));
            ASSERT_FALSE(icon.isNull()) << name << " " << size;
            EXPECT_EQ(icon.size(), QSize(size, size)) << name;
            // Only the largest picture is searched for blocks: 256 / 16 gives 16 blocks each way,
            // one for each pixel of a 16-pixel picture.
            if (size < 256)
                continue;
            // Blocks of 16 x 16 pixels that hold more than one colour: none
            // in a 16-pixel picture scaled up, many where edges are drawn.
            int mixed = 0;
            for (int by = 0; by < 16; ++by) {
                for (int bx = 0; bx < 16; ++bx) {
                    // The block's top left pixel is the reference; the first pixel that differs
                    // from it ends both inner loops.
                    const QRgb first = icon.pixel(bx * 16, by * 16);
                    bool uniform = true;
                    for (int y = 0; y < 16 && uniform; ++y) {
                        for (int x = 0; x < 16 && uniform; ++x)
                            uniform = icon.pixel(bx * 16 + x, by * 16 + y) == first;
                    }
                    mixed += uniform ? 0 : 1;
                }
            }
            // More than 40 of the 256 blocks must be mixed. A 16-pixel picture enlarged in blocks
            // would give 0.
            EXPECT_GT(mixed, 40) << name;
        }
    }
    // The demonstration workspace's window icon holds the small and the
    // large sizes.
    const QIcon demo(
        QStringLiteral(CORVANE_SOURCE_DIR "/examples/demo/CORVANE/CONFIGURATION/ICO_HALVERD.ico"));
    EXPECT_TRUE(demo.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(demo.availableSizes().contains(QSize(256, 256)));
    EXPECT_FALSE(QImage(QStringLiteral(CORVANE_SOURCE_DIR
                                       "/examples/demo/CORVANE/CONFIGURATION/LOGO_MANIFEST.png"))
                     .isNull());
}

TEST_F(MainWindow, StartsWithTitleStatusAndOnlyWhatLevelFiveAllows) {
    EXPECT_EQ(window_->windowTitle(), "CORVANE V.03.08 BY HALVERD");
    // Without installation settings the notice says where they are made.
    EXPECT_EQ(status(),
              "CORVANE READY - NO INSTALLATION SETTINGS YET: PROJECT > INSTALLATION SETTINGS");
    // Asserted and not just expected, because the next line reads the first entry.
    ASSERT_EQ(window_->menuBar()->actions().size(), 1);
    EXPECT_EQ(window_->menuBar()->actions()[0]->text(), "PROJECT");
    core::FrameLogs::DisplayLog("hello");
    EXPECT_EQ(status(), "hello");
    // No project is open yet, so the tree has neither roots nor a project name in its heading.
    EXPECT_EQ(gui::FrameNavigationTree::tree->topLevelItemCount(), 0);
    EXPECT_EQ(gui::FrameNavigationTree::tree->headerItem()->text(0), "");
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

TEST_F(MainWindow, TheLogoKeepsItsProportionsAtEverySize) {
    // A logo twice as wide as high, in the workspace's CONFIGURATION folder.
    QImage logo(400, 200, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(QDir().mkpath(workspaceFile("CORVANE/CONFIGURATION")));
    ASSERT_TRUE(logo.save(workspaceFile("CORVANE/CONFIGURATION/LOGO_HALVERD.png")));
    // The logo was saved after the window was built, so the body is rebuilt to make it show the
    // new file.
    gui::FrameBody::UpdateFrame();
    settle();
    // One idle view: the one shown before is gone.
    ASSERT_EQ(page()->findChildren<QLabel*>("idle_logo").size(), 1);
    auto* view = page()->findChild<gui::LogoView*>("idle_logo");
    ASSERT_TRUE(view);
    // From roomy to cramped. What is measured is the rectangle of the picture as drawn, not the
    // label around it, which may have other proportions.
    for (const QSize window : {QSize(1600, 1000), QSize(700, 420), QSize(520, 300)}) {
        window_->resize(window);
        settle();
        const QRect drawn = view->pictureRect();
        ASSERT_FALSE(drawn.isEmpty()) << window.width();
        // The tolerance leaves room for rounding to whole pixels: 151 by 75, for instance, is
        // 2.013.
        EXPECT_NEAR(double(drawn.width()) / drawn.height(), 2.0, 0.02) << window.width();
        // Proportions alone would also hold for a picture that sticks out of its view, so its
        // place is checked as well.
        EXPECT_TRUE(view->rect().contains(drawn)) << window.width();
        EXPECT_LE(drawn.width(), 400) << "never larger than the picture";
    }
}

TEST_F(MainWindow, PanesHaveTheirBorderAndTheTreeKeepsItsWidthOnEveryPage) {
    add({"ADD", "MACHINE", "M1"});
    for (const char* name : {"SUPPLY_VOLTAGE_OF_THE_MAIN_CABINET_A", "LOCATION_IN_THE_HALL"})
        add({"ADD", "SETTINGS", name});
    openProject("P", 0);
    auto* panes = window_->findChild<QSplitter*>("main_panes");
    auto* right = window_->findChild<QSplitter*>("page_panes");
    ASSERT_TRUE(panes && right);
    EXPECT_EQ(panes->contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(right->contentsMargins(), QMargins(10, 10, 10, 10));
    QWidget* tree = window_->findChild<QWidget*>("tree_pane");
    // Measured once after the project opens. Each later page is compared with this exact number,
    // so even a shift of one pixel fails.
    const int width = tree->width();
    EXPECT_NEAR(width, 380, 2);
    for (const char* slot : {"A", "B"}) {
        chooseMenu("FRAME COLORS", slot);
        EXPECT_EQ(tree->width(), width) << slot;
    }
    // The settings pages hold the long names added above, wide content that could press against
    // the tree's pane.
    chooseMenu("ADD", "SETTINGS");
    chooseMenu("MACHINE SETTINGS", "MODIFY");
    EXPECT_EQ(tree->width(), width);
}

// The footer is 50 pixels of colour B with the status line along its top;
// only a message of more lines than that holds makes it taller.
TEST_F(MainWindow, TheFooterShowsItsColourBelowTheStatusLineAndGrowsForLongMessages) {
    using V = core::FrameVisualization;
    // The label is reached through a guarded pointer of the window class; the cast fails if it is
    // null or not a status line.
    auto* line = qobject_cast<gui::StatusLine*>(gui::MasterFrame::logs_label.data());
    ASSERT_TRUE(line);
    auto* footer = window_->findChild<QWidget*>("footer");
    ASSERT_TRUE(footer);
    core::FrameLogs::DisplayLog("Project Configuration Saved");
    settle();
    EXPECT_EQ(footer->height(), gui::StatusLine::kLeastHeight);
    EXPECT_EQ(line->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(line->width(), footer->width());
    EXPECT_LT(line->height(), footer->height());
    EXPECT_GE(line->height(), line->fontMetrics().height());
    // As drawn: the line in colour C, the footer's own colour B below it.
    const QImage drawn = footer->grab().toImage();
    // Two pixels from the left, one near the footer's top edge and one near its bottom. The second
    // lies below the line because the line was just found to be lower than the footer. Widget
    // coordinates serve as picture coordinates here, which holds at a device pixel ratio of 1.
    EXPECT_EQ(QColor(drawn.pixel(2, 1)), QColor(gui::cssColour(V::BgColorTypeC)));
    EXPECT_EQ(QColor(drawn.pixel(2, footer->height() - 2)),
              QColor(gui::cssColour(V::BgColorTypeB)));

    core::FrameLogs::DisplayLog("3 Valid tags \n1 Invalid tags - Rows: 7 \nMANIFEST IMPORTED");
    settle();
    // The message has two line breaks and so at least three lines; heightForWidth below also
    // counts lines that wrap.
    const int lines = 3 * line->fontMetrics().lineSpacing();
    EXPECT_GE(line->height(), lines);
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_GE(footer->height(), line->height());
    EXPECT_GT(footer->height(), gui::StatusLine::kLeastHeight);

    // A short message after the long one: the footer has to shrink back and not keep the height it
    // grew to.
    core::FrameLogs::DisplayLog("Project Configuration Saved");
    settle();
    EXPECT_EQ(footer->height(), gui::StatusLine::kLeastHeight);
}
