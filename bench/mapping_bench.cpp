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

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kComponents = 20;
constexpr int kMembers = 50;
constexpr int kAllCalls = 500;

void add(std::initializer_list<core::Value> fields) {
    core::Database::add_tag_to_Database(core::Value::makeList(fields));
}

// One machine with `attos` attos spread over the component types, a
// default-value table per type and an ALL script of addScript calls.
void buildProject(int attos) {
    core::resetProcessState();
    core::Database::PROJECT_FILE_NAME = "BENCH";
    add({"ADD", "MACHINE", "M1"});
    for (int c = 0; c < kComponents; ++c)
        add({"ADD", "COMPONENT", QStringLiteral("COMP%1").arg(c)});
    for (int m = 0; m < kMembers; ++m)
        add({"ADD", "DATA", QStringLiteral("MEMBER%1").arg(m)});
    for (int i = 0; i < attos; ++i) {
        const int c = i % kComponents;
        const QString tag = QStringLiteral("LINE%1_%2_C%3_%4")
                                .arg(i % 5)
                                .arg(i / 100 % 99 + 1, 2, 10, QLatin1Char('0'))
                                .arg(c)
                                .arg(i % 100 + 1, 2, 10, QLatin1Char('0'));
        add({"MACHINES", "M1", QStringLiteral("COMP%1").arg(c), tag, core::Value::makeDict()});
    }
    const char* expressions[] = {"400", "tag_display_name", "id_component * 2", "NA",
                                 "len(childs)"};
    for (int c = 0; c < kComponents; ++c) {
        core::Dict table;
        for (int m = 0; m < kMembers; ++m)
            table.set(QStringLiteral("MEMBER%1").arg(m), expressions[m % 5]);
        add({"DEFAULT DATA", QStringLiteral("COMP%1").arg(c), "TABLE",
             core::Value::makeDict(std::move(table))});
    }
    QString all;
    for (int k = 0; k < kAllCalls; ++k) {
        all += QStringLiteral("addScript(%1, %2, COMP%3, MEMBER%4, 'v%5')\n")
                   .arg(k % 10)
                   .arg(k % 10 + 20)
                   .arg(k % kComponents)
                   .arg((k * 5 + 3) % kMembers)
                   .arg(k);
    }
    add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", all});
}

}  // namespace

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
        buildProject(attos);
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
