// Times the sketch canvas of one machine in the window (offscreen), with
// real mouse events: opening the MACHINES page, a rubber band that selects
// every atto, one over 1,000 labels, a drag of 200 selected labels (each
// mouse move with its repaint) and a redraw of the whole canvas.
//
// usage: bench_canvas [ATTOS...]   (default: 2000 20000)
#include "bench_project.h"
#include "core/files/generator.h"
#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/pages/model/sketch_canvas.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/master_frame.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using bench::seconds;

using namespace core::records;

// Labels in rows of 100, 160 pixels apart across and 70 down, so that a
// rectangle over ten rows takes 1,000 of them.
constexpr int kColumns = 100;
constexpr int kStepX = 160;
constexpr int kStepY = 70;
constexpr int kFirst = 60;

QPoint placeOf(int k) {
    return {kFirst + (k % kColumns) * kStepX, kFirst + (k / kColumns) * kStepY};
}

// Gives every atto of M1 its own place and its display name.
void spreadLooks() {
    core::List records = core::Database::get_root_matrix({MACHINES, "M1"});
    int k = 0;
    for (core::Value& r : records) {
        core::Dict look = gui::Attos::defaultFeaturesDict();
        const QPoint p = placeOf(k++);
        look.set(FEATURE_X, p.x());
        look.set(FEATURE_Y, p.y());
        look.set(FEATURE_TEXT, core::plainText(r.list()[3]));
        r.list()[4] = core::Value::makeDict(std::move(look));
    }
    core::Database::replace_root_matrix({MACHINES, "M1"}, records);
}

// Lets the window handle what is queued, the repaint included.
void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
}

QWidget* canvas() {
    return gui::Attos::parent_frame.data();
}

QPoint onCanvas(const QPoint& canvasPoint) {
    return canvasPoint - gui::Attos::parent_frame->origin();
}

// A rubber band from one canvas point to another, with the mouse.
void band(const QPoint& from, const QPoint& to) {
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, onCanvas(from));
    QTest::mouseMove(canvas(), onCanvas(from + QPoint(1, 1)));
    QTest::mouseMove(canvas(), onCanvas(to));
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, onCanvas(to));
    settle();
}

int selectedCount() {
    int n = 0;
    for (const auto& item : gui::Attos::current_device_list)
        n += item->inSelection ? 1 : 0;
    return n;
}

// The X stored for the `k`th atto on the canvas.
int storedX(int k) {
    const QString tag = gui::Attos::current_device_list.at(k)->tag_name;
    for (const core::Value& r : core::Database::get_root_matrix({MACHINES, "M1"})) {
        if (core::plainText(r.list()[3]) == tag)
            return gui::intFeatureOf(r.list()[4].dict(), FEATURE_X);
    }
    return -1;
}

struct Drag {
    double average = 0;  // ms per step
    double worst = 0;
    bool failed = false;
};

// Drags the selection by the first selected label in 60 steps of 2 pixels,
// each with its repaint, and checks that the atto is stored where it went.
Drag drag() {
    constexpr int kMoves = 60;
    std::size_t first = 0;
    while (!gui::Attos::current_device_list.at(first)->inSelection)
        ++first;
    QLabel* grabbed = gui::Attos::current_device_list.at(first)->label;
    const int before = storedX(int(first));
    QTest::mousePress(grabbed, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    settle();
    Drag out;
    for (int step = 1; step <= kMoves; ++step) {
        // The pointer is measured inside the dragged label, which has
        // followed it 2 pixels each time.
        const double t = seconds([&] {
            QTest::mouseMove(grabbed, QPoint(12, 10));
            settle();
        });
        out.average += 1000 * t / kMoves;
        out.worst = std::max(out.worst, 1000 * t);
    }
    QTest::mouseRelease(grabbed, Qt::LeftButton, Qt::NoModifier, QPoint(12, 10));
    settle();
    if (storedX(int(first)) != before + 2 * kMoves) {
        std::fprintf(stderr, "a dragged atto is stored at X %d, not %d\n", storedX(int(first)),
                     before + 2 * kMoves);
        out.failed = true;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::startScriptThread();
    QTemporaryDir dir;
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {2000, 20000};

    std::printf("%7s | %8s %10s %10s | %9s %9s | %9s %9s | %9s\n", "attos", "open s", "select all",
                "band 1000", "drag avg", "drag max", "canvas avg", "canvas max", "redraw s");
    for (int attos : sizes) {
        bench::buildProject(attos);
        spreadLooks();
        core::Database::PASSWORD_ENABLE = 1;
        core::Generator::WORKSPACE_DIR = dir.path();
        gui::MasterFrame window;
        window.resize(1600, 1000);
        window.show();
        settle();

        const double open = seconds([] {
            gui::FrameBody::UpdateFrameWithScript(gui::PagePath({MACHINES, "M1", "COMP0"}));
            settle();
        });
        if (!canvas() || gui::Attos::current_device_list.size() != std::size_t(attos)) {
            std::fprintf(stderr, "the canvas did not open with %d attos\n", attos);
            return 1;
        }

        const int rows = (attos + kColumns - 1) / kColumns;
        const double all = seconds([&] {
            band({5, 5}, placeOf((rows - 1) * kColumns + kColumns - 1) + QPoint(5, 5));
        });
        if (selectedCount() != attos) {
            std::fprintf(stderr, "select all took %d of %d attos\n", selectedCount(), attos);
            return 1;
        }

        // A click on the background drops the selection; then ten rows.
        band({5, 5}, {6, 6});
        const double thousand = seconds([] {
            band({kFirst - 5, kFirst - 5}, placeOf(9 * kColumns + 99) + QPoint(5, 5));
        });
        if (selectedCount() != 1000) {
            std::fprintf(stderr, "the band took %d attos, not 1000\n", selectedCount());
            return 1;
        }

        // The first two rows selected, dragged by one of them in steps of 2
        // pixels; then again without the window's title check after each
        // command, to tell the canvas's own share.
        band({5, 5}, {6, 6});
        band({kFirst - 5, kFirst - 5}, placeOf(kColumns + 99) + QPoint(5, 5));
        if (selectedCount() != 200) {
            std::fprintf(stderr, "the drag selection holds %d attos, not 200\n", selectedCount());
            return 1;
        }
        const Drag withTitle = drag();
        gui::setAfterCommand(nullptr);
        const Drag canvasAlone = drag();
        gui::setAfterCommand([] { gui::MasterFrame::UpdateTitle(); });
        if (withTitle.failed || canvasAlone.failed)
            return 1;

        const double redraw = seconds([] {
            gui::Attos::UpdateSKetchFrame();
            settle();
        });
        std::printf("%7d | %8.3f %9.3fs %9.3fs | %7.1fms %7.1fms | %8.1fms %8.1fms | %9.3f\n",
                    attos, open, all, thousand, withTitle.average, withTitle.worst,
                    canvasAlone.average, canvasAlone.worst, redraw);
        std::fflush(stdout);
        gui::FrameBody::UpdateFrame();
    }
    std::printf(
        "targets: open under 0.5 s at 2,000 and 3 s at 20,000 attos; a band over 1,000\n"
        "labels under 0.1 s; a drag step of 200 labels within a frame (16.7 ms)\n");
    return 0;
}
