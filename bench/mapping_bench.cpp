// Times a full automapping of one machine at several sizes and splits the
// time into the interpreter's part (compiling and running the mapping
// script) and the host's part (everything else).
//
// usage: bench_mapping [ATTOS...]   (default: 500 2000 5000)
//        bench_mapping --caches [ATTOS...]   (default: 2000 5000): the script
//        caches off against on, a first mapping and a second after one
//        default-table value changed
#include "mapping/automapping.h"
#include "pages/framework/frame_logs.h"
#include "pages/framework/scripting/python_host.h"

#include "bench_project.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    if (argc > 1 && QByteArray(argv[1]) == "--caches") {
        return bench::compareCaches(
            argc - 1, argv + 1, [](int attos) { bench::buildProject(attos); },
            [] { core::FrameAutomapping::DoAutomapping({{"M1"}}); }, bench::changeOneTableValue,
            [](int) {
                return !core::FrameLogs::LOG_TEXT.contains(QLatin1String("<---ERROR--->"));
            });
    }
    return bench::timeSizes(
        argc, argv,
        [](int attos) {
            bench::buildProject(attos);
        },
        [] { core::FrameAutomapping::DoAutomapping({{"M1"}}); },
        [](int) {
            if (!core::FrameLogs::LOG_TEXT.contains(QLatin1String("<---ERROR--->")))
                return true;
            std::fprintf(stderr, "%s", core::FrameLogs::LOG_TEXT.toStdString().c_str());
            return false;
        });
}
