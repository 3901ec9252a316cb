// Times building the navigation tree and the menu bar for a project of 100
// machines and 100 components (about 40,000 leaves).
#include "core/files/generator.h"
#include "core/model/database_config.h"
#include "core/process_state.h"
#include "core/store/database.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/master_frame.h"
#include "gui/shell/navigation_tree.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first;
    // offscreen lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The configuration path lies in the temporary directory, which is deleted when main returns.
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    core::resetProcessState();
    core::Generator::WORKSPACE_DIR = dir.path();
    gui::MasterFrame window;
    for (int m = 0; m < 100; ++m) {
        core::Database::add_tag_to_Database(
            core::Value::makeList({"ADD", "MACHINE", QStringLiteral("M%1").arg(m)}));
    }
    for (int c = 0; c < 100; ++c) {
        core::Database::add_tag_to_Database(
            core::Value::makeList({"ADD", "COMPONENT", QStringLiteral("C%1").arg(c)}));
    }
    core::Database::PROJECT_FILE_NAME = "BENCH";
    core::Database::PASSWORD_ENABLE = 1;
    // Run once untimed after the last definition is added, so the timings below start from records
    // that are already built.
    core::FrameDatabaseConfig::cleanConfigurationVisualization();

    // Keeps the fastest of five runs, the one least disturbed by other load on the machine. The
    // start value of 1e9 ms is only there to be beaten by the first run.
    auto time = [](const auto& work) {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            work();
            best = std::min(best, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
        }
        return best;
    };
    const double tree = time([] { gui::FrameNavigationTree::UpdateFrame(); });
    int leaves = 0;
    // Walks the tree left by the last timed rebuild. The iterator visits items at every depth and
    // yields null at the end; only items without children count, so branch nodes are left out.
    for (QTreeWidgetItemIterator it(gui::FrameNavigationTree::tree); *it; ++it) {
        if ((*it)->childCount() == 0)
            ++leaves;
    }
    const double menu = time([] { gui::FrameHeader::UpdateFrame(); });
    // This figure already includes a rebuild of the tree and the menu bar, so it must not be added
    // to the two above.
    const double navigation =
        time([] { core::FrameDatabaseConfig::cleanConfigurationVisualization(); });
    std::printf("tree: %d leaves built in %.1f ms (target < 200 ms)\n", leaves, tree);
    std::printf("menu bar rebuilt in %.1f ms\n", menu);
    std::printf("navigation records rebuilt (with tree and menu) in %.1f ms\n", navigation);
    return 0;
}
