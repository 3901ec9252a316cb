// Imports arbitrary text as an engine file and as a generator file (wrapped
// in a valid token of the key), at the levels that test the version and that
// do not. Nothing may crash, and a refused file must leave the store as the
// import's own clean-ups leave it.
#include "core/files/generator.h"
#include "core/model/database_config.h"
#include "core/process_state.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QString scratchFile() {
    static QTemporaryDir dir;
    return dir.filePath("exchange.cve");
}

void add(std::initializer_list<core::Value> fields) {
    core::Database::add_tag_to_Database(core::Value::makeList(fields));
}

// A small project whose clean-ups change nothing more.
QByteArray freshProject(int level) {
    core::resetProcessState();
    core::Generator::DECODE_KEY = QByteArray(32, '\x07');
    core::Database::PASSWORD_ENABLE = level;
    core::Database::PROJECT_FILE_NAME = QStringLiteral("P");
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", core::Value::makeDict()});
    add({"LIBRARY", "G", "LIBRARY_API", "x = 1"});
    core::FrameDatabaseConfig::cleanEveryDefinitionList();
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
    return core::writeLiteral(core::Database::list_of_tags);
}

void importAs(int level, bool engine) {
    const QByteArray before = freshProject(level);
    const auto outcome = engine ? core::Database::importEngine(scratchFile())
                                : core::Database::importGenerator(scratchFile());
    if (outcome != core::Database::ImportOutcome::Imported &&
        core::writeLiteral(core::Database::list_of_tags) != before) {
        std::abort();
    }
    // Whatever was taken over must save and read back.
    const QByteArray saved = core::writeLiteral(core::Database::list_of_tags);
    if (core::writeLiteral(core::readLiteral(saved)) != saved)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir config;
    qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    static QTemporaryDir workspace;
    core::Generator::WORKSPACE_DIR = workspace.path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    core::Generator::DECODE_KEY = QByteArray(32, '\x07');
    const QByteArray token = core::Generator::encodeBytes(text);
    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(token);
    }
    for (const bool engine : {true, false}) {
        importAs(2, engine);
        importAs(1, engine);
    }
    return 0;
}
