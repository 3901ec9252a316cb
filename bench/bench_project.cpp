#include "bench_project.h"

#include "app/process_state.h"
#include "database/database.h"
#include "pages/framework/scripting/python_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

constexpr int kAllCalls = 500;

void add(std::initializer_list<core::Value> fields) {
    core::Database::add_tag_to_Database(core::Value::makeList(fields));
}

}  // namespace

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

}  // namespace bench
