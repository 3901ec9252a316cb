// Times a check of one machine of 20,000 attos (by default) after its
// mapping: the built-in checks, and a rule run over every atto against the
// same rule written as a plain Python loop over the same data, in the same
// process and interpreter.
//
// usage: bench_check [ATTOS]   (default: 20000)
//
// Two projects: a typical one (a generator uses every component, every
// member is set, a few hundred faults), and one whose default tables leave
// a fifth of the members unassigned, so that every atto has ten findings.
#include "core/checks/builtin_checks.h"
#include "core/checks/check_run.h"
#include "core/checks/project_view.h"
#include "core/checks/rules_run.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include "bench_project.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using bench::seconds;

using core::Database;
using core::Value;

void add(std::initializer_list<Value> fields) {
    Database::add_tag_to_Database(Value::makeList(fields));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bench project with a generator over every component, a setting, and
// `faults` data edits of attos that are not on the machine; `unassigned`
// keeps the tables' NA entries (a fifth of the members), else they get 1.
void buildProject(int attos, int faults, bool unassigned) {
    bench::buildProject(attos);
    Database::PASSWORD_ENABLE = 1;
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "SETTINGS", "SUPPLY"});
    add({"MACHINE SETTINGS", "M1", "SUPPLY", "400"});
    add({"CONFIG GENERATORS", "G", "MACHINE"});
    for (int c = 0; c < bench::kComponents; ++c)
        add({"GENESCRIPTS", "G", QStringLiteral("COMP%1").arg(c), "pass"});
    for (const char* library : {"LIBRARY_API", "LIBRARY_GENERATOR", "LIBRARY_CONFIGURATION"})
        add({"LIBRARY", "G", library, "x = 1"});
    if (!unassigned) {
        for (const Value& row : Database::get_root_matrix({"DEFAULT DATA"})) {
            if (row.at(2) != Value("TABLE"))
                continue;
            for (auto& [member, expression] : row.at(3).dict()) {
                if (expression == Value("NA"))
                    expression = Value("1");
            }
        }
    }
    for (int i = 0; i < faults; ++i) {
        add({"DATA EDITS", "M1", "COMP0", QStringLiteral("GONE_%1_C0_01").arg(i), "MEMBER0", "1"});
    }
}

void map() {
    core::FrameMapscripts::UpdateAllScriptTableDicts();
    core::FrameAutomapping::MappingData("M1");
    core::FrameAutomapping::MappingEdits("M1");
}

// The rule of the rules run, and the same test as a plain loop.
const char* const kRule = R"PY(
@atto_rule
def supply(atto):
    if atto.data["MEMBER0"] != atto.settings["SUPPLY"]:
        return warning("MEMBER0 is not the supply", "MEMBER0")
)PY";

const char* const kPlainLoop = R"PY(
data = _check_data()
settings = data["settings"]
found = []
for machine, component, tag, values in data["attos"]:
    if values["MEMBER0"] != settings[machine]["SUPPLY"]:
        found.append(("warning", tag, "MEMBER0 is not the supply", "MEMBER0"))
_done(len(found))
)PY";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    if (qEnvironmentVariableIsEmpty("CORVANE_CONFIG"))
        qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    const int attos = argc > 1 ? std::atoi(argv[1]) : 20000;
    core::PythonHost::ensureStarted();

    std::printf("check of one machine of %d attos, after its mapping\n", attos);
    std::printf("%-28s %10s %10s %10s\n", "project", "mapping s", "built-in s", "findings");
    for (const bool unassigned : {false, true}) {
        buildProject(attos, 200, unassigned);
        const double mapping = seconds(map);
        std::vector<double> times;
        std::size_t found = 0;
        for (int run = 0; run < 5; ++run) {
            times.push_back(seconds([&] {
                const core::ProjectView view = core::ProjectView::read({"M1"}, {"M1"});
                core::Findings findings = core::builtinChecks(view);
                core::sortFindings(findings);
                found = findings.size();
            }));
        }
        std::printf("%-28s %10.3f %10.3f %10zu\n",
                    unassigned ? "a fifth of members unset" : "typical (200 faults)", mapping,
                    median(times), found);
    }

    // The rule over every atto, and the plain loop, in turns; every 20th
    // atto's MEMBER0 is edited away from the supply, so both report findings.
    buildProject(attos, 0, false);
    QList<Value> edits;
    int n = 0;
    for (const Value& row : Database::get_root_matrix({"MACHINES"})) {
        if (n++ % 20 == 0)
            edits.push_back(
                Value::makeList({"DATA EDITS", row.at(1), row.at(2), row.at(3), "MEMBER0", "230"}));
    }
    for (const Value& edit : edits)
        Database::add_tag_to_Database(edit);
    map();
    const core::ProjectView view = core::ProjectView::read({"M1"}, {"M1"});
    std::vector<double> rules;
    std::vector<double> plain;
    std::size_t ruleFindings = 0;
    long long loopFindings = -1;
    for (int run = 0; run < 7; ++run) {
        rules.push_back(seconds([&] {
            ruleFindings = core::runRules(QString::fromUtf8(kRule), view).findings.size();
        }));
        plain.push_back(seconds([&] {
            const Value data = core::rulesRunData(view);
            core::PythonHost::run(
                QString::fromUtf8(kPlainLoop),
                {{"_check_data", [&data](const core::List&, const core::Dict&) { return data; }},
                 {"_done", [&loopFindings](const core::List& args, const core::Dict&) {
                      loopFindings = args.at(0).toInt();
                      return Value();
                  }}});
        }));
    }
    if (static_cast<long long>(ruleFindings) != loopFindings) {
        std::printf("the rule found %zu, the loop %lld\n", ruleFindings, loopFindings);
        return 1;
    }
    const double rule = median(rules);
    const double loop = median(plain);
    std::printf("\na rule over every atto (%zu findings), median of 7:\n", ruleFindings);
    std::printf("  rules run (data handed over, rule called per atto)  %.3f s\n", rule);
    std::printf("  plain Python loop over the same data, same handover  %.3f s\n", loop);
    std::printf("  ratio %.2f (target: at most 1.5)\n", rule / loop);
    return rule / loop <= 1.5 ? 0 : 1;
}
