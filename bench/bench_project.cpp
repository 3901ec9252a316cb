#include "bench_project.h"

#include "app/process_state.h"
#include "database/database.h"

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

}  // namespace bench
