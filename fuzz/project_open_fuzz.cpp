// Opens arbitrary bytes as a project file, both as they are and wrapped in a
// valid token of the key, in both reading modes. Nothing may crash, and a
// refused file must leave the store as it was.
#include "core/files/generator.h"
#include "core/process_state.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QString scratchFile() {
    static QTemporaryDir dir;
    return dir.filePath("project.cvp");
}

void openAs(const QByteArray& bytes, int level) {
    core::resetProcessState();
    core::Generator::DECODE_KEY = QByteArray(32, '\x07');
    core::Database::PASSWORD_ENABLE = level;
    core::Database::add_tag_to_Database(core::Value::makeList({"ADD", "MACHINE", "KEEP"}));
    // Looking up the project name creates the kind when it is missing.
    core::Database::get_root_matrix({"CONFIGURATION"});
    const QByteArray before = core::writeLiteral(core::Database::list_of_tags);
    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(bytes);
    }
    const auto outcome = core::Database::openProjectFile(scratchFile());
    if (outcome != core::Database::OpenOutcome::Opened &&
        core::writeLiteral(core::Database::list_of_tags) != before) {
        std::abort();
    }
    // Whatever was accepted must save and read back.
    const QByteArray saved = core::writeLiteral(core::Database::list_of_tags);
    if (core::writeLiteral(core::readLiteral(saved)) != saved)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep the installation configuration out of it.
    static QTemporaryDir config;
    qputenv("CORVANE_CONFIG", config.filePath("corvane.ini").toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    core::Generator::DECODE_KEY = QByteArray(32, '\x07');
    try {
        core::Generator::decodeBytes(input);
    } catch (const core::CommandError&) {
    }
    const QByteArray token = core::Generator::encodeBytes(input);
    if (core::Generator::decodeBytes(token) != input)
        std::abort();
    openAs(token, 2);
    openAs(token, 1);
    openAs(input, 0);
    return 0;
}
