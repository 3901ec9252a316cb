// Times a full automapping of one machine at several sizes and splits the
// time into the interpreter's part (compiling and running the mapping
// script) and the host's part (everything else).
//
// usage: bench_mapping [--plain|--scripted] [ATTOS...]   (default: 500 2000
//        5000; both projects of bench_project.h, each in a process of its
//        own, unless one is named; the
//        options below take the flag too, --write-project, --repeat and
//        --failing the first project named, plain when none is)
//        bench_mapping --caches [ATTOS...]   (default: 2000 5000): the script
//        caches off against on, a first mapping and a second after one
//        default-table value changed
//        bench_mapping --write-project WORKSPACE [ATTOS]: saves the project
//        into WORKSPACE (for bench/batch_map.sh), with access code "bench"
//        for level 1 in $CORVANE_CONFIG
//        bench_mapping --viewer-map FILE [RUNS]   (default: 4): opens FILE
//        with access code "bench" and maps every machine as the VIEWER DATA
//        page does, RUNS times; prints the fastest run after the first (the
//        reference of bench/api_bench.sh)
//        bench_mapping --provenance [ATTOS]   (default: 2000): mappings with
//        the record of where each value came from on and off
//        bench_mapping --repeat [ATTOS]   (default: 2000): ten mappings in a
//        row in one process, with the resident memory after each
//        bench_mapping --failing [ATTOS]   (default: 2000): a quarter of the
//        attos fail with an error row, against the same project without
//        failures
//        bench_mapping --growth [ATTOS...]   (default: 2000 5000): each size
//        in a process of its own, caches on and the disk cache empty: the
//        first mapping, a second after one default-table value changed, and
//        the peak resident memory, and how each grows from the first size
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/model/database_config.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include "bench_project.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    if (qEnvironmentVariableIsEmpty("CORVANE_CONFIG"))
        qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    const QList<bench::Project> projects = bench::takeProjects(argc, argv);
    bench::project = projects.front();
    if (argc > 2 && QByteArray(argv[1]) == "--write-project") {
        bench::buildProject(argc > 3 ? std::atoi(argv[3]) : 2000);
        core::Configuration::setCode(1, "bench");
        // Named in the file, so that it opens as a project (manifest export
        // needs one).
        core::Database::editProjectName(QStringLiteral("BENCH"));
        core::Generator::WORKSPACE_DIR = QString::fromLocal8Bit(argv[2]);
        core::Database::exportDatbase();
        return 0;
    }
    if (argc > 2 && QByteArray(argv[1]) == "--viewer-map") {
        const int runs = argc > 3 ? std::atoi(argv[3]) : 4;
        if (!core::Database::changeUser(QStringLiteral("bench")) ||
            core::Database::openProjectFile(QString::fromLocal8Bit(argv[2])) !=
                core::Database::OpenOutcome::Opened) {
            std::fprintf(stderr, "the project did not open\n");
            return 1;
        }
        const QStringList machines =
            core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM);
        double best = 0;
        for (int run = 0; run < runs; ++run) {
            const double s = bench::seconds([&machines] {
                core::FrameLogs::ClearLog();
                core::FrameMapscripts::UpdateAllScriptTableDicts();
                for (const QString& machine : machines) {
                    core::FrameAutomapping::MappingData(machine);
                    core::FrameAutomapping::MappingEdits(machine);
                }
            });
            if (run == 1 || (run > 1 && s < best))
                best = s;
        }
        std::printf("%.6f\n", best);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--provenance") {
        const int attos = argc > 2 ? std::atoi(argv[2]) : 2000;
        for (const bench::Project p : projects) {
            bench::project = p;
            bench::buildProject(attos);
            core::FrameAutomapping::DoAutomapping({{"M1"}});  // warms the caches
            double sum[2] = {0, 0};
            // Blocks of four mappings in the order off, on, on, off: a process
            // runs later mappings slower as its heap ages, whichever switch they
            // have, so both switches get early and late blocks; the mean of each.
            for (int block = 0; block < 4; ++block) {
                for (int k = 0; k < 4; ++k) {
                    const int on = block == 1 || block == 2 ? 1 : 0;
                    core::Provenance::enabled = on == 1;
                    core::FrameLogs::ClearLog();
                    const auto started = std::chrono::steady_clock::now();
                    core::FrameAutomapping::DoAutomapping({{"M1"}});
                    sum[on] +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                            .count();
                    if (!bench::logAsExpected(attos))
                        return 1;
                }
            }
            const double off = sum[0] / 8;
            const double on = sum[1] / 8;
            std::printf(
                "%s project, mapping of %d attos: provenance off %.3f s, on %.3f s: "
                "%+.1f%%\n",
                bench::projectName(p), attos, off, on, 100.0 * (on / off - 1));
        }
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--repeat") {
        const int attos = argc > 2 ? std::atoi(argv[2]) : 2000;
        bench::buildProject(attos);
        for (int run = 1; run <= 10; ++run) {
            const auto started = std::chrono::steady_clock::now();
            core::FrameAutomapping::DoAutomapping({{"M1"}});
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf("run %2d: %.3f s, resident %ld MB\n", run, seconds,
                        bench::residentMegabytes());
        }
        return 0;
    }
    if (argc > 2 && QByteArray(argv[1]) == "--growth-size") {
        const int attos = std::atoi(argv[2]);
        QTemporaryDir diskCache;
        qputenv("CORVANE_CACHE_DIR", diskCache.path().toUtf8());
        core::PythonHost::ensureStarted();
        bench::buildProject(attos);
        auto map = [] {
            core::FrameLogs::ClearLog();
            core::FrameAutomapping::DoAutomapping({{"M1"}});
        };
        // The processor time too: on a shared machine it varies less.
        auto cpu = [] {
            struct rusage usage {};
            getrusage(RUSAGE_SELF, &usage);
            auto s = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
            return s(usage.ru_utime) + s(usage.ru_stime);
        };
        double cpuStart = cpu();
        const double first = bench::seconds(map);
        const double firstCpu = cpu() - cpuStart;
        if (!bench::logAsExpected(attos))
            return 1;
        bench::changeOneTableValue();
        cpuStart = cpu();
        const double second = bench::seconds(map);
        const double secondCpu = cpu() - cpuStart;
        if (!bench::logAsExpected(attos))
            return 1;
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.6f %.6f %ld %.6f %.6f\n", first, second, usage.ru_maxrss / 1024, firstCpu,
                    secondCpu);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--growth") {
        if (projects.size() > 1)
            return bench::eachInItsOwnProcess(argc, argv, projects);
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
        if (sizes.isEmpty())
            sizes = {2000, 5000};
        std::printf("%s project, caches on, each size in a new process\n",
                    bench::projectName(bench::project));
        std::printf("%6s | %9s %9s | %9s %9s | %8s\n", "attos", "1st s", "2nd s", "1st cpu s",
                    "2nd cpu s", "peak MB");
        double base[5] = {};
        for (const int attos : sizes) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--growth-size"), QString::number(attos),
                         QStringLiteral("--%1").arg(bench::projectName(bench::project))});
            if (!child.waitForFinished(-1) || child.exitCode() != 0)
                return 1;
            // The last line: the scripts' own output comes before it.
            const QList<QByteArray> fields =
                child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
            if (fields.size() != 5)
                return 1;
            double now[5] = {};
            for (int k = 0; k < 5; ++k)
                now[k] = fields[k].toDouble();
            std::printf("%6d | %9.3f %9.3f | %9.3f %9.3f | %8.0f\n", attos, now[0], now[1], now[3],
                        now[4], now[2]);
            if (base[0] == 0) {
                std::copy(now, now + 5, base);
                continue;
            }
            std::printf(
                "       %.1fx the attos: first %.2fx (cpu %.2fx), second %.2fx (cpu %.2fx), "
                "peak %.2fx (target: at most %.1fx)\n",
                double(attos) / sizes.front(), now[0] / base[0], now[3] / base[3], now[1] / base[1],
                now[4] / base[4], now[2] / base[2], double(attos) / sizes.front());
        }
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--failing") {
        const int attos = argc > 2 ? std::atoi(argv[2]) : 2000;
        double seconds[2] = {};
        for (int failing = 0; failing < 2; ++failing) {
            core::PythonHost::clearCaches();
            bench::buildProject(attos);
            if (failing == 1) {
                // A syntax error in the tables of five of the twenty types:
                // every atto of those fails in its wrapper with an error row.
                for (int c = 0; c < 5; ++c) {
                    const core::List root{"DEFAULT DATA", QStringLiteral("COMP%1").arg(c), "TABLE"};
                    core::Value table =
                        core::Database::get_root_matrix(root)[0].list()[3].deepCopy();
                    table.dict().set("MEMBER1", "tag_name +");
                    core::Database::replace_root_matrix(
                        root,
                        {core::Value::makeList(
                            {"DEFAULT DATA", QStringLiteral("COMP%1").arg(c), "TABLE", table})});
                }
            }
            core::FrameLogs::ClearLog();
            const auto started = std::chrono::steady_clock::now();
            core::FrameAutomapping::DoAutomapping({{"M1"}});
            seconds[failing] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const qsizetype errors = core::FrameLogs::LOG_TEXT.count("<---ERROR--->Error:");
            std::printf("%s: %.3f s, %lld error rows\n", failing ? "failing" : "clean",
                        seconds[failing], static_cast<long long>(errors));
        }
        std::printf("failing / clean: %.2fx\n", seconds[1] / seconds[0]);
        return 0;
    }
    // A mapping adds to the log; each run's rows are checked on their own.
    auto map = [] {
        core::FrameLogs::ClearLog();
        core::FrameAutomapping::DoAutomapping({{"M1"}});
    };
    auto build = [](int attos) { bench::buildProject(attos); };
    if (projects.size() > 1)
        return bench::eachInItsOwnProcess(argc, argv, projects);
    int code = 0;
    for (const bench::Project p : projects) {
        bench::project = p;
        std::printf("%s project\n", bench::projectName(p));
        if (argc > 1 && QByteArray(argv[1]) == "--caches") {
            code = bench::compareCaches(argc - 1, argv + 1, build, map, bench::changeOneTableValue,
                                        [](int attos) { return bench::logAsExpected(attos); });
        } else {
            code = bench::timeSizes(argc, argv, build, map,
                                    [](int attos) { return bench::logAsExpected(attos); });
        }
        if (code != 0)
            return code;
    }
    return 0;
}
