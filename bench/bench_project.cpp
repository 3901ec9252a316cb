/*
 * Builds a synthetic project in the core store and times a caller's work on it at growing sizes.
 * The global `project` decides which expressions and scripts buildProject writes and how many
 * errors logAsExpected demands, so it must be set before either runs. timeSizes and compareCaches
 * share one pattern: the caller's `prepare` runs off the clock, `work` on it, and `succeeded` is
 * asked before the size's row is printed. eachInItsOwnProcess starts the program again for each
 * project, since peak memory can't be reset within a process.
 */
#include "bench_project.h"

#include "core/log/frame_logs.h"
#include "core/process_state.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QProcess>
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

const char* projectName(Project p) {
    return p == Project::Plain ? "plain" : "scripted";
}

// Compacts argv in place: arguments that are not flags move down over the removed ones, and
// argv[0] stays. The flags' order and repeats are kept, so "--plain --plain" gives two runs of the
// plain project.
QList<Project> takeProjects(int& argc, char** argv) {
    QList<Project> chosen;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0)
            chosen.push_back(Project::Plain);
        else if (std::strcmp(argv[i], "--scripted") == 0)
            chosen.push_back(Project::Scripted);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (chosen.isEmpty())
        chosen = {Project::Plain, Project::Scripted};
    return chosen;
}

// Expects arguments already stripped by takeProjects; a project flag left in them would reach each
// child beside the one added here. A failure ends the loop, so later projects are not run.
int eachInItsOwnProcess(int argc, char** argv, const QList<Project>& projects) {
    for (const Project p : projects) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        arguments << QStringLiteral("--%1").arg(QLatin1String(projectName(p)));
        // The child writes to the same output. Without the flush, text still buffered here would
        // appear after the child's.
        std::fflush(stdout);
        // A negative code means the child could not start or crashed; it becomes 1, a usable exit
        // code.
        const int code = QProcess::execute(QCoreApplication::applicationFilePath(), arguments);
        if (code != 0)
            return code < 0 ? 1 : code;
    }
    return 0;
}

// Follows buildProject's round-robin: component 10 gets atto 10, 30, 50 and so on. 50 attos give
// 50 / 20 = 2, as the remainder 10 is not above 10; 51 attos give 3, because atto 50 now exists.
int failingAttos(int attos) {
    return project == Project::Scripted
               ? attos / kComponents + (attos % kComponents > kFailingComponent ? 1 : 0)
               : 0;
}

bool logAsExpected(int attos, int perFailingAtto) {
    const QString& log = core::FrameLogs::LOG_TEXT;
    // Each failure writes its check point and its error.
    const qsizetype errors = log.count(QLatin1String("<---ERROR--->Error: "));
    // The shorter marker also matches inside the error rows, hence the factor of two. For 500
    // scripted attos and one error each, 25 error rows and 50 markers in all are expected; a
    // marker row without its error breaks the second test.
    if (errors == perFailingAtto * failingAttos(attos) &&
        log.count(QLatin1String("<---ERROR--->")) == 2 * errors)
        return true;
    std::fprintf(stderr, "%lld error rows, %d expected\n%s", static_cast<long long>(errors),
                 perFailingAtto * failingAttos(attos), log.toStdString().c_str());
    return false;
}

namespace {

// A text of `size` characters that does not repeat within a line.
QString longText(int size) {
    // 10007 is prime, so the numbers do not recur in the first 10,007 words: word0, word7919,
    // word5831. Letters, digits and spaces alone let the text stand inside a quoted Python string
    // without escapes.
    QString out;
    out.reserve(size);
    for (int i = 0; out.size() < size; ++i)
        out += QStringLiteral("word%1 ").arg(i * 7919 % 10007);
    return out.left(size);
}

// The default-value expression of member `m` of component `c`.
QString tableExpression(int c, int m) {
    if (project == Project::Plain) {
        const char* expressions[] = {"400", "tag_display_name", "id_component * 2", "NA",
                                     "len(childs)"};
        // With 50 members each expression serves ten, so a fifth of every plain table is NA.
        return QLatin1String(expressions[m % 5]);
    }
    // One member, 25 of component 10, gets an expression that ends after its operator. This test
    // must precede the switch, which would give that member a valid one.
    if (c == kFailingComponent && m == kMembers / 2)
        return QStringLiteral("tag_name +");
    switch (m % 10) {
        case 0:
            return QStringLiteral("400");
        case 1:
            return QStringLiteral("tag_display_name");
        case 2:
            // The text's second line starts at column 0 and looks like a real check point. The
            // expression itself is simple: the first word cut to nine characters is "FrameLogs",
            // and the tag name follows.
            return QStringLiteral(
                       "'''\nFrameLogs.CHECK_POINT = \"TABLE SCRIPT - COMP%1 - in a "
                       "text\"\n'''.split()[0][:9] + tag_name")
                .arg(c);
        case 3:
            return QStringLiteral("(lambda name: name.lower().replace('_', '-'))(tag_name)");
        case 4:
            return QStringLiteral("len(childs)");
        case 5:
            return QStringLiteral("sum(len(v) for v in childs.values())");
        case 6:
            return QStringLiteral("'%s/%d' % (tag_area, tag_unit_number)");
        case 7:
            return QStringLiteral("id_component * 2 + id_area");
        case 8:
            return QStringLiteral("NA");
        default:
            // A source of over 1,500 characters that yields just 12, so the length weighs on
            // handling the script and not on the values stored.
            return QStringLiteral("'%1'[id_component % 7:][:12]").arg(longText(1500));
    }
}

// The ALL script: its first lines are a text that holds a check-point line;
// half the calls go through a function with a nested one.
QString allScript() {
    QString all;
    if (project == Project::Scripted) {
        // `assign` must be defined before the calls below use it. The docstring's check-point line
        // is at column 0 on purpose, inside an indented function.
        all += QStringLiteral(
                   "NOTE = '''\n"
                   "FrameLogs.CHECK_POINT = \"TABLE SCRIPT - ALL \"\n"
                   "The line above only reads like a check point.\n"
                   "''' + '%1'\n"
                   "# FrameLogs.CHECK_POINT = \"TABLE SCRIPT - COMP1 - in a comment\"\n"
                   "\n"
                   "def assign(low, high, component, member, value):\n"
                   "    def checked(text):\n"
                   "        '''\n"
                   "FrameLogs.CHECK_POINT = \"TABLE SCRIPT - COMP2 - in a docstring\"\n"
                   "        '''\n"
                   "        return text.strip()\n"
                   "    addScript(low, high, component, member, checked(value))\n"
                   "\n")
                   .arg(longText(3000));
    }
    for (int k = 0; k < kAllCalls; ++k) {
        // Odd calls go through `assign`, which exists in the scripted project alone.
        const bool through = project == Project::Scripted && k % 2 == 1;
        // Call 7 of the scripted project reads assign(7, 27, COMP7, MEMBER38, 'v7'), as 7 * 5 + 3
        // = 38. Calls 20 apart differ only in their value and, for this reason, 500 calls cover 20
        // pairs of component and member.
        all += QStringLiteral("%1(%2, %3, COMP%4, MEMBER%5, 'v%6')\n")
                   .arg(through ? "assign" : "addScript")
                   .arg(k % 10)
                   .arg(k % 10 + 20)
                   .arg(k % kComponents)
                   .arg((k * 5 + 3) % kMembers)
                   .arg(k);
    }
    return all;
}

}  // namespace

// Names are declared before the rows that mention them. Machines count from 1, components and
// members from 0; the benchmarks rely on names such as M1 and COMP0.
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
            // failingAttos depends on this even spread; change both together. Tags are unique
            // within a machine: atto 123 is LINE3_02_C3_24, and atto 9,900 is LINE5_01_C0_01,
            // which would repeat atto 0's tag without the shift to new areas.
            const int c = i % kComponents;
            // Units (area and unit number) of 20 attos at every size: the unit
            // numbers have two digits, so past 9,900 attos new areas begin.
            const QString tag = QStringLiteral("LINE%1_%2_C%3_%4")
                                    .arg(i % 5 + 5 * (i / 9900))
                                    .arg(i / 100 % 99 + 1, 2, 10, QLatin1Char('0'))
                                    .arg(c)
                                    .arg(i % 100 + 1, 2, 10, QLatin1Char('0'));
            // The field order matters to readers of the store: the tag is at index 3 and the
            // atto's own dictionary at index 4.
            add({"MACHINES", QStringLiteral("M%1").arg(m), QStringLiteral("COMP%1").arg(c), tag,
                 core::Value::makeDict()});
        }
    }
    for (int c = 0; c < kComponents; ++c) {
        core::Dict table;
        for (int m = 0; m < kMembers; ++m)
            table.set(QStringLiteral("MEMBER%1").arg(m), tableExpression(c, m));
        add({"DEFAULT DATA", QStringLiteral("COMP%1").arg(c), "TABLE",
             core::Value::makeDict(std::move(table))});
    }
    add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", allScript()});
}

int timeSizes(int argc, char** argv, const std::function<void(int)>& prepare,
              const std::function<void()>& work, const std::function<bool(int)>& succeeded) {
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {500, 2000, 5000};

    // Started before any clock, so the first size is not charged for the interpreter's start.
    core::PythonHost::ensureStarted();
    std::printf("%8s %12s %16s %12s %8s\n", "attos", "total s", "interpreter s", "host s",
                "host %");
    double firstTotal = 0;
    int firstSize = 0;
    for (int attos : sizes) {
        prepare(attos);
        // The interpreter's time is a running total, so the run's share is the difference of two
        // readings.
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
        // Host time is what remains: 2.0 s in total with 1.5 s in the interpreter leaves 0.5 s, or
        // 25.0%.
        std::printf("%8d %12.3f %16.3f %12.3f %7.1f%%\n", attos, total, interpreter,
                    total - interpreter, 100.0 * (total - interpreter) / total);
        if (firstSize == 0) {
            firstSize = attos;
            firstTotal = total;
        } else {
            // Growth is measured against the first size, not the previous one. From 500 to 2,000
            // attos, 4.0x the attos in about 4x the time means linear growth.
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
        // The first two fields are total and resident size, both in pages; the first is read only
        // to reach the second. With 4,096-byte pages, 25,600 resident pages give 100. An
        // unreadable file gives 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

void changeOneTableValue() {
    const core::List root{"DEFAULT DATA", "COMP0", "TABLE"};
    core::List rows = core::Database::get_root_matrix(root);
    // Without the table there is nothing to edit, and a timing of "after a change" would be
    // meaningless.
    if (rows.empty())
        std::abort();
    // Editing a deep copy leaves the stored row alone until replace_root_matrix swaps it. MEMBER0
    // is "400" in both projects, so this is a real change once per build; a second call stores
    // "401" again.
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
    {
        // The caches-off runs come after the cached ones in this process: a
        // small run first, its caches then dropped, so that the first cached
        // run does not alone pay what any first run pays (the interpreter's
        // imports, the first pages of memory).
        QTemporaryDir warmUpCache;
        qputenv("CORVANE_CACHE_DIR", warmUpCache.path().toUtf8());
        core::PythonHost::setCaches(true);
        core::PythonHost::clearCaches();
        prepare(50);
        work();
        core::PythonHost::clearCaches();
    }
    for (int attos : sizes) {
        // First index: caches off (0) or on (1). Second: the first run (0) or the run after
        // `change` (1).
        double t[2][2] = {};
        double interpreter = 0;
        long peakOn = 0;
        // Cached runs first, so the peak after them is theirs alone (at
        // the first size).
        QTemporaryDir diskCache;
        // A new directory for each size, so that no size finds entries left by another.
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
            // Neither `prepare` nor clearCaches comes between this and the second run, so the
            // cached run meets warm caches with one edited value.
            change();
            t[on][1] = timed(work);
            if (!succeeded(attos))
                return 1;
            struct rusage usage {};
            // ru_maxrss is a high-water mark in kilobytes that never falls, so it must be read
            // before the disk and caches-off runs can raise it.
            getrusage(RUSAGE_SELF, &usage);
            if (on == 1) {
                peakOn = usage.ru_maxrss / 1024;
                // As a new process would: nothing in memory, the disk cache warm.
                core::PythonHost::clearCaches();
                // Building again also undoes the edit, so the disk run does the same work as the
                // first caches-off run it is divided by.
                prepare(attos);
                fromDisk = timed(work);
                if (!succeeded(attos))
                    return 1;
            }
        }
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        // Ratios are cached time over uncached: 0.25x means the caches cut the time to a quarter.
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

// The steady clock is not moved by changes to the system time, so a result can't be negative.
double seconds(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace bench
