// Times a full automapping of one machine at several sizes and splits the
// time into the interpreter's part (compiling and running the mapping
// script) and the host's part (everything else).
//
// usage: bench_mapping [ATTOS...]   (default: 500 2000 5000)
#include "app/process_state.h"
#include "database/database.h"
#include "mapping/automapping.h"
#include "pages/framework/frame_logs.h"
#include "pages/framework/scripting/python_host.h"

#include "bench_project.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {500, 2000, 5000};

    core::PythonHost::ensureStarted();
    std::printf("%8s %12s %16s %12s %8s\n", "attos", "total s", "interpreter s", "host s",
                "host %");
    double firstTotal = 0;
    int firstSize = 0;
    for (int attos : sizes) {
        bench::buildProject(attos);
        core::FrameAutomapping::LIST_OF_SYSTEMS = {"M1"};
        core::FrameAutomapping::LIST_OF_AUTOMAPPINGS =
            core::FrameAutomapping::LIST_OF_MAPPING_AVAILABLES;
        const auto interpreterBefore = core::PythonHost::interpreterTime();
        const auto started = std::chrono::steady_clock::now();
        core::FrameAutomapping::DoAutomapping();
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double interpreter =
            std::chrono::duration<double>(core::PythonHost::interpreterTime() - interpreterBefore)
                .count();
        if (core::FrameLogs::LOG_TEXT.contains(QLatin1String("<---ERROR--->"))) {
            std::fprintf(stderr, "%s", core::FrameLogs::LOG_TEXT.toStdString().c_str());
            return 1;
        }
        std::printf("%8d %12.3f %16.3f %12.3f %7.1f%%\n", attos, total, interpreter,
                    total - interpreter, 100.0 * (total - interpreter) / total);
        if (firstSize == 0) {
            firstSize = attos;
            firstTotal = total;
        } else {
            std::printf("         %.1fx the attos took %.2fx the time\n", double(attos) / firstSize,
                        total / firstTotal);
        }
    }
    return 0;
}
