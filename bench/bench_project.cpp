#include "bench_project.h"

#include "core/process_state.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr int kAllCalls = 500;

void add(std::initializer_list<core::Value> fields) {
    core::Database::add_tag_to_Database(core::Value::makeList(fields));
}

}  // namespace

void buildProject(int attos, int machines) {
    core::resetProcessState();
    core::Database::PROJECT_FILE_NAME = "BENCH";
    for (int m = 1; m <= machines; ++m)
        add({"ADD", "MACHINE", QStringLiteral("M%1").arg(m)});
    for (int c = 0; c < kComponents; ++c)
        add({"ADD", "COMPONENT", QStringLiteral("COMP%1").arg(c)});
    for (int m = 0; m < kMembers; ++m)
        add({"ADD", "DATA", QStringLiteral("MEMBER%1").arg(m)});
    for (int m = 1; m <= machines; ++m) {
        for (int i = 0; i < attos; ++i) {
            const int c = i % kComponents;
            // Units (area and unit number) of 20 attos at every size: the unit
            // numbers have two digits, so past 9,900 attos new areas begin.
            const QString tag = QStringLiteral("LINE%1_%2_C%3_%4")
                                    .arg(i % 5 + 5 * (i / 9900))
                                    .arg(i / 100 % 99 + 1, 2, 10, QLatin1Char('0'))
                                    .arg(c)
                                    .arg(i % 100 + 1, 2, 10, QLatin1Char('0'));
            add({"MACHINES", QStringLiteral("M%1").arg(m), QStringLiteral("COMP%1").arg(c), tag,
                 core::Value::makeDict()});
        }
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

int timeSizes(int argc, char** argv, const std::function<void(int)>& prepare,
              const std::function<void()>& work, const std::function<bool(int)>& succeeded) {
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
        prepare(attos);
        const auto interpreterBefore = core::PythonHost::interpreterTime();
        const auto started = std::chrono::steady_clock::now();
        work();
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double interpreter =
            std::chrono::duration<double>(core::PythonHost::interpreterTime() - interpreterBefore)
                .count();
        if (!succeeded(attos))
            return 1;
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

long residentMegabytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

void changeOneTableValue() {
    const core::List root{"DEFAULT DATA", "COMP0", "TABLE"};
    core::List rows = core::Database::get_root_matrix(root);
    if (rows.empty())
        std::abort();
    core::Value table = rows.front().list()[3].deepCopy();
    table.dict().set("MEMBER0", "401");
    core::Database::replace_root_matrix(
        root, {core::Value::makeList({"DEFAULT DATA", "COMP0", "TABLE", table})});
}

int compareCaches(int argc, char** argv, const std::function<void(int)>& prepare,
                  const std::function<void()>& work, const std::function<void()>& change,
                  const std::function<bool(int)>& succeeded) {
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {2000, 5000};
    core::PythonHost::ensureStarted();
    auto timed = [](const std::function<void()>& f) {
        const auto started = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::printf("%6s | %9s %9s %6s | %9s %9s %6s | %9s %6s | %8s %8s | %8s %8s\n", "attos",
                "1st off s", "1st on s", "ratio", "2nd off s", "2nd on s", "ratio", "disk s",
                "ratio", "interp s", "host s", "peak on", "peak MB");
    double firstOn = 0;
    int firstSize = 0;
    for (int attos : sizes) {
        double t[2][2] = {};
        double interpreter = 0;
        long peakOn = 0;
        // Cached runs first, so the peak after them is theirs alone (at
        // the first size).
        QTemporaryDir diskCache;
        qputenv("CORVANE_CACHE_DIR", diskCache.path().toUtf8());
        double fromDisk = 0;
        for (int on = 1; on >= 0; --on) {
            core::PythonHost::setCaches(on == 1);
            core::PythonHost::clearCaches();
            prepare(attos);
            const auto before = core::PythonHost::interpreterTime();
            t[on][0] = timed(work);
            if (on == 1) {
                interpreter =
                    std::chrono::duration<double>(core::PythonHost::interpreterTime() - before)
                        .count();
            }
            if (!succeeded(attos))
                return 1;
            change();
            t[on][1] = timed(work);
            if (!succeeded(attos))
                return 1;
            struct rusage usage {};
            getrusage(RUSAGE_SELF, &usage);
            if (on == 1) {
                peakOn = usage.ru_maxrss / 1024;
                // As a new process would: nothing in memory, the disk cache warm.
                core::PythonHost::clearCaches();
                prepare(attos);
                fromDisk = timed(work);
                if (!succeeded(attos))
                    return 1;
            }
        }
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "%6d | %9.3f %9.3f %5.2fx | %9.3f %9.3f %5.2fx | %9.3f %5.2fx | %8.3f %8.3f | %8ld "
            "%8ld\n",
            attos, t[0][0], t[1][0], t[1][0] / t[0][0], t[0][1], t[1][1], t[1][1] / t[0][1],
            fromDisk, fromDisk / t[0][0], interpreter, t[1][0] - interpreter, peakOn,
            usage.ru_maxrss / 1024);
        if (firstSize == 0) {
            firstSize = attos;
            firstOn = t[1][0];
        } else {
            std::printf("       %.1fx the attos took %.2fx the time (caches on)\n",
                        double(attos) / firstSize, t[1][0] / firstOn);
        }
    }
    return 0;
}

double seconds(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace bench
