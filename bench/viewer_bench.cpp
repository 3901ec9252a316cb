// Times entering the VIEWER DATA page of a 2,000-atto machine in the window
// (offscreen): the first entry, and the second one of the unchanged project,
// with the script caches on and off.
//
// usage: bench_viewer [ATTOS]   (default: 2000)
#include "bench_project.h"
#include "core/files/generator.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "gui/kit/background_run.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/master_frame.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::startScriptThread();
    QTemporaryDir dir;
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    // A cache folder inside the fresh temporary directory keeps files of an earlier run from
    // speeding up the first entry.
    qputenv("CORVANE_CACHE_DIR", dir.filePath("cache").toUtf8());
    // atoi gives 0 for an argument that is not a number.
    const int attos = argc > 1 ? std::atoi(argv[1]) : 2000;
    auto seconds = [](const auto& work) {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double times[2][2] = {};
    // The round with caches off goes first. Each round clears the caches and builds the project
    // and window anew, so only its second entry can profit from its first.
    for (int on = 0; on < 2; ++on) {
        core::PythonHost::setCaches(on == 1);
        core::PythonHost::clearCaches();
        bench::buildProject(attos);
        core::Database::PASSWORD_ENABLE = 1;
        core::Generator::WORKSPACE_DIR = dir.path();
        gui::MasterFrame window;
        window.resize(1600, 1000);
        window.show();
        for (int entry = 0; entry < 2; ++entry) {
            times[on][entry] = seconds([] {
                gui::FrameBody::UpdateFrameWithScript(
                    gui::PagePath({"VIEWER DATA", "M1", "COMP0"}));
                // Handling the pending events inside the timed work counts the layout and painting
                // they cause, not just the call that fills the page.
                QApplication::processEvents();
            });
        }
        std::printf("caches %-3s: first entry %.3f s, second entry %.3f s, resident %ld MB\n",
                    on ? "on" : "off", times[on][0], times[on][1], bench::residentMegabytes());
    }
    // A ratio below 1 means the caches help: 0.5 s with them against 2.0 s without prints 0.25x.
    std::printf("second entry, caches on / off: %.2fx (target: at most 1 s)\n",
                times[1][1] / times[0][1]);
    return 0;
}
