// Imports arbitrary bytes as a manifest workbook. Nothing may crash, a file
// that is not a manifest must leave the store as it was, and whatever is
// taken must save and read back.
#include "core/files/generator.h"
#include "core/process_state.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// The static directory lasts until the process exits, so every input reuses one path and
// overwrites the file before it.
QString scratchFile() {
    static QTemporaryDir dir;
    return dir.filePath("manifest.xlsx");
}

void add(std::initializer_list<core::Value> fields) {
    core::Database::add_tag_to_Database(core::Value::makeList(fields));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir config;
    qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    static QTemporaryDir workspace;
    core::Generator::WORKSPACE_DIR = workspace.path();
    // Started once here, so no single input bears the start-up time of the interpreter.
    core::PythonHost::ensureStarted();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        // The inner block closes the file, which flushes its bytes before the import opens it.
        // WriteOnly alone also truncates, so nothing of a longer earlier input remains.
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // Starting each input from the same small project lets a failure be repeated from that input
    // alone.
    core::resetProcessState();
    core::Database::PASSWORD_ENABLE = 0;
    core::Database::PROJECT_FILE_NAME = QStringLiteral("P");
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "DATA", "SPEED"});
    add({"ADD", "SETTINGS", "VOLTAGE"});
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", core::Value::makeDict()});
    // Taken after the last add, so a refused import is compared with the complete project.
    const QByteArray before = core::writeLiteral(core::Database::list_of_tags);
    const bool imported = core::Database::ManifestInterfaceImport(scratchFile());
    if (!imported && core::writeLiteral(core::Database::list_of_tags) != before)
        std::abort();
    const QByteArray saved = core::writeLiteral(core::Database::list_of_tags);
    // Compares the two texts byte for byte, for refused inputs as well as imported ones.
    if (core::writeLiteral(core::readLiteral(saved)) != saved)
        std::abort();
    return 0;
}
