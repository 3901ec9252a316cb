// Times machine generation (with the mapping it starts with) at several
// sizes and splits the time into the interpreter's part and the host's.
//
// usage: bench_generation [--plain|--scripted] [ATTOS...]   (default: 500
//        2000 5000; both projects of bench_project.h, each in a process of
//        its own, unless one is named)
//        bench_generation --caches [ATTOS...]   (default: 2000 5000): the
//        script caches off against on, a first generation and a second after
//        one default-table value changed
#include "bench_project.h"
#include "core/files/generator.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void writeLibrary(const QString& workspace, const QString& name, const QString& text) {
    QDir().mkpath(workspace + "/CORVANE/LIBRARIES/G");
    QFile f(workspace + "/CORVANE/LIBRARIES/G/" + name + ".py");
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write(text.toUtf8());
}

// A generator whose genescripts pass each atto to a library method, and
// whose generateAll writes how many it received.
void addGenerator(const QString& workspace) {
    using core::Value;
    core::Database::add_tag_to_Database(Value::makeList({"ADD", "GENERATOR", "G"}));
    QString configuration = "class Configuration():\n    ROWS = []\n";
    for (int c = 0; c < bench::kComponents; ++c) {
        configuration += QStringLiteral(
                             "    @staticmethod\n    def addComp%1(tag, value):\n"
                             "        Configuration.ROWS.append((tag, value))\n")
                             .arg(c);
        QString genescript =
            QStringLiteral("Configuration.addComp%1(tag_name, data_member0)").arg(c);
        if (bench::project == bench::Project::Scripted) {
            // A text and a comment that read like check points, a function
            // with a long string; the failing component's script raises
            // after its row is added.
            genescript =
                QStringLiteral(
                    "'''\n"
                    "FrameLogs.CHECK_POINT = \" Generating MACHINE: M1 SCRIPT: COMP%1  \"\n"
                    "'''\n"
                    "def row(tag, value):\n"
                    "    # FrameLogs.CHECK_POINT = \"in a comment\"\n"
                    "    note = '%2'\n"
                    "    return (tag, value if note else None)\n"
                    "Configuration.addComp%1(*row(tag_name, data_member0))\n")
                    .arg(c)
                    .arg(QString(1000, QLatin1Char('g')));
            if (c == bench::kFailingComponent)
                genescript += QStringLiteral("raise ValueError('fails on purpose')\n");
        }
        core::Database::add_tag_to_Database(
            Value::makeList({"GENESCRIPTS", "G", QStringLiteral("COMP%1").arg(c), genescript}));
    }
    writeLibrary(workspace, "LIBRARY_CONFIGURATION", configuration);
    writeLibrary(workspace, "LIBRARY_GENERATOR", "");
    writeLibrary(
        workspace, "LIBRARY_API",
        "import os\n"
        "class Script():\n"
        "    FOLDER_PATH = ''\n"
        "    FOLDER_PATH_INPUTS = ''\n"
        "    FOLDER_PATH_OUTPUTS = ''\n"
        "    @staticmethod\n"
        "    def generateAll():\n"
        "        with open(os.path.join(Script.FOLDER_PATH_OUTPUTS, 'count.txt'), 'w') as f:\n"
        "            f.write(str(len(Configuration.ROWS)))\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QList<bench::Project> projects = bench::takeProjects(argc, argv);
    QTemporaryDir dir;
    qputenv("CORVANE_CONFIG", dir.filePath("corvane.ini").toUtf8());
    auto prepare = [&dir](int attos) {
        bench::buildProject(attos);
        core::Generator::WORKSPACE_DIR = dir.path();
        core::Database::PASSWORD_ENABLE = 1;
        addGenerator(dir.path());
    };
    // Each run's error rows are checked on their own.
    auto work = [] {
        core::FrameLogs::ClearLog();
        core::FrameGenerator::DoGeneration({{"M1"}, {"G"}});
    };
    auto succeeded = [&dir](int attos) {
        QFile count(dir.path() +
                    "/CORVANE/GENERATED FILES/BENCH/GENERATED FILES MACHINE/M1/G/count.txt");
        if (!count.open(QIODevice::ReadOnly) || count.readAll().toInt() != attos) {
            std::fprintf(stderr, "not every atto's row was generated\n");
            return false;
        }
        return bench::logAsExpected(attos, 2);
    };
    if (projects.size() > 1)
        return bench::eachInItsOwnProcess(argc, argv, projects);
    for (const bench::Project p : projects) {
        bench::project = p;
        std::printf("%s project\n", bench::projectName(p));
        const int code = argc > 1 && QByteArray(argv[1]) == "--caches"
                             ? bench::compareCaches(argc - 1, argv + 1, prepare, work,
                                                    bench::changeOneTableValue, succeeded)
                             : bench::timeSizes(argc, argv, prepare, work, succeeded);
        if (code != 0)
            return code;
    }
    return 0;
}
