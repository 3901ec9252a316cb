// Engine and generator files: slices of a project, one record per line,
// encoded like the project file; and the project information file.
#include "core/files/generator.h"
#include "core/files/plain_file.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/database_config.h"
#include "core/store/check_rules.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace core {

using namespace records;

namespace {

void requireProject() {
    if (!Database::projectOpen())
        throw CommandError(QStringLiteral("NO PROJECT OPEN"));
}

// The encoded file, then at levels 0 and 1 the plain copy.
void writeRecordFile(const QStringList& folders, const QString& name, const QString& type,
                     const List& records) {
    Generator::fileKey();
    const QByteArray text = plainLines(records);
    Generator::generateFile(folders, name, type, Generator::encodeBytes(text));
    // The copy holds the unencoded text, hence the access limited to the owner.
    if (Database::PASSWORD_ENABLE <= levels::PLAIN_COPIES)
        Generator::generateFile(folders, name + QStringLiteral("_DUMMY"), type, text,
                                FileAccess::OwnerOnly);
}

// What readRecordFile hands to the two imports. The outcome starts at NotOpened and is moved on as
// reading advances; otherKind and badNames accompany Unreadable and at most one of them is set,
// since a file of another kind is turned away before its names are looked at.
struct RecordFile {
    Database::ImportOutcome outcome = Database::ImportOutcome::NotOpened;
    List records;
    // Set when the file says it is of another kind than the one asked for.
    QString otherKind;
    // Definitions of names that scripts could not use; the file is refused.
    QStringList badNames;
};

// Worded to complete the phrase "it is ..." in the import messages.
QString kindName(const QString& fileType) {
    if (fileType == CONFIG_FILE_TYPE_PROJECT)
        return QStringLiteral("a project file");
    if (fileType == CONFIG_FILE_TYPE_ENGINE)
        return QStringLiteral("an engine file");
    if (fileType == CONFIG_FILE_TYPE_GENERATOR)
        return QStringLiteral("a generator file");
    return QStringLiteral("a file of another kind");
}

// Reads an engine or generator file. A file whose FILE_TYPE record names
// another kind than `fileType` is unreadable: taking it over would replace
// the project's lists with the wrong records. Files without the record are
// read as they are.
RecordFile readRecordFile(const QString& path, const QString& fileType) {
    RecordFile result;
    const PlainFile file = readPlainFile(path, true);
    // A path that is not a file raises an error; other failures to read keep NotOpened, which the
    // imports return without logging anything or touching the store.
    if (file.status == PlainFile::Status::NotAFile)
        throw CommandError(notAFileMessage(path, file));
    if (file.status != PlainFile::Status::Read)
        return result;
    const QByteArray& encoded = file.bytes;
    // Set ahead of the checks, so that each early return from here on reports the file as
    // unreadable. The store is not changed in this function, so a refused file leaves the
    // project's records as they were.
    result.outcome = Database::ImportOutcome::Unreadable;
    QByteArray text;
    try {
        text = Generator::decodeBytes(encoded);
    } catch (const CommandError&) {
        return result;
    }
    List records;
    for (const QByteArray& piece : text.split('\n')) {
        try {
            // A piece that does not parse, or is not a list starting with a text, is dropped
            // without a message; the empty piece after a final newline goes the same way.
            const Value v = readLiteral(piece);
            // Lines that are not records are passed over.
            if (v.isList() && !v.list().empty() && v.list().front().isText())
                records.push_back(v);
        } catch (const LiteralError&) {
        }
    }
    bool versionFound = false;
    for (const Value& r : records) {
        const List& f = r.list();
        // One record with fewer than three fields makes the whole file unreadable. The check also
        // has to come first because the lines below index fields 1 and 2.
        if (f.size() < 3)
            return result;
        if (f[0] == Value(CONFIGURATION) && f[1] == Value(CONFIG_FILE_TYPE) &&
            f[2] != Value(fileType)) {
            result.otherKind = kindName(plainText(f[2]));
            return result;
        }
        // The version record may stand anywhere, so the flag gathers over all records;
        // exportEngine, for one, writes its list backwards and leaves this record next to last.
        versionFound |=
            plainText(f[1]) == CONFIG_COMPATIBILITY && plainText(f[2]) == VERSION_COMPATIBILITY;
    }
    // A name that scripts could not use would run as code in the next
    // mapping: such a file is refused whole.
    result.badNames = scriptNameFaultsIn(records);
    if (!result.badNames.isEmpty())
        return result;
    // Without a matching version record, a file is still accepted at a level up to
    // ANY_COMPATIBILITY, provided it holds at least one record. A file with no records at all ends
    // as a version mismatch.
    const bool accepted = versionFound || (Database::PASSWORD_ENABLE <= levels::ANY_COMPATIBILITY &&
                                           !records.empty());
    result.outcome =
        accepted ? Database::ImportOutcome::Imported : Database::ImportOutcome::VersionMismatch;
    // Filled on a mismatch too; the callers take the records over only when the outcome is
    // Imported.
    result.records = std::move(records);
    return result;
}

// Gives, for example, "ENGINE FILE REFUSED: a.cve: x, y (rule)". All four texts go into a single
// arg call, so a %1 inside a file name is not taken for a placeholder.
QString refusedNames(const QString& kind, const QString& fileName, const QStringList& faults) {
    return QStringLiteral("%1 FILE REFUSED: %2: %3 (%4)")
        .arg(kind, fileName, faults.join(QStringLiteral(", ")), scriptNameRule());
}

// Each record replaces what is under itself and goes to the front of its kind.
void takeOver(const List& records) {
    // Going to the front turns the order round: records A, B, C taken in that order end as C, B,
    // A.
    for (const Value& r : records)
        Database::replace_root_matrix(r.list(), {r});
}

// Python's str() of the local time: microseconds left out when zero.
QString localTimeText() {
    // The clock is read once, so the seconds and the fraction belong to the same instant.
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The fraction is padded to six digits: 5 microseconds past the second give ".000005", and
    // 234567 give ".234567".
    const long long fraction = micros % 1000000;
    if (fraction != 0)
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

void Database::exportEngine() {
    requireLevel(levels::ENGINE_EXPORT);
    requireProject();
    // These two records are what readRecordFile tests on import: the first stops the file from
    // being taken for another kind, the second carries the version that must match.
    List collected{Value::makeList({CONFIGURATION, CONFIG_FILE_TYPE, CONFIG_FILE_TYPE_ENGINE}),
                   Value::makeList({CONFIGURATION, CONFIG_COMPATIBILITY, VERSION_COMPATIBILITY})};
    for (const QString& list : {CONFIG_GLOBAL, CONFIG_COMPONENT, CONFIG_DATA}) {
        for (const Value& r : get_root_matrix({ADD, list}))
            collected.push_back(r);
    }
    for (const QString& kind : {VISUALIZATION, DEFAULT_DATA}) {
        for (const Value& r : get_root_matrix({kind}))
            collected.push_back(r);
    }
    // The check rules travel with the scripts; a project without them adds
    // nothing to the file.
    for (const Value& r : CheckRules::records())
        collected.push_back(r);
    // Listed backwards, so that taking each record to the front on import
    // restores the order.
    std::reverse(collected.begin(), collected.end());
    const QString& name = PROJECT_FILE_NAME;
    writeRecordFile(
        {FOLDER_PROJECTS, name},
        name + QLatin1Char('_') + FILE_NAME_ENGINE + QLatin1Char('_') + VERSION_COMPATIBILITY,
        QStringLiteral(".cve"), collected);
}

// An empty path reads no file and still returns Imported after the cleaning and the redraw at the
// end. With a path, every outcome but NotOpened reaches those steps as well, refused files
// included.
Database::ImportOutcome Database::importEngine(const QString& path) {
    requireLevel(levels::ENGINE_IMPORT);
    ImportOutcome outcome = ImportOutcome::Imported;
    if (!path.isEmpty()) {
        const RecordFile file = readRecordFile(path, CONFIG_FILE_TYPE_ENGINE);
        outcome = file.outcome;
        const QString fileName = QFileInfo(path).fileName();
        switch (outcome) {
            case ImportOutcome::NotOpened:
                return outcome;
            case ImportOutcome::Unreadable:
                FrameLogs::DisplayLog(
                    !file.badNames.isEmpty()
                        ? refusedNames(QStringLiteral("ENGINE"), fileName, file.badNames)
                        : QStringLiteral("ENGINE FILE NOT READABLE: ") + fileName +
                              (file.otherKind.isEmpty()
                                   ? QString()
                                   : QStringLiteral(": it is ") + file.otherKind));
                break;
            case ImportOutcome::VersionMismatch:
                FrameLogs::DisplayLog(QStringLiteral("ENGINE FILE VERSION MISMATCH: ") + fileName);
                break;
            case ImportOutcome::Imported:
                // The engine's lists replace the project's.
                for (const QString& list : {CONFIG_GLOBAL, CONFIG_COMPONENT, CONFIG_DATA}) {
                    // Emptied before the records are taken over, so that a definition missing from
                    // the engine file does not survive beside the new ones. Visualization and
                    // default data records are not emptied here; incoming ones replace just what
                    // is under themselves.
                    replace_root_matrix({ADD, list}, {});
                }
                // Must come before the rules are trimmed: incoming rules go to the front, and the
                // first is the one that stays. With no rules in the file, the project's own
                // remains first.
                takeOver(file.records);
                // The engine's rules, when it has any, replace the project's.
                CheckRules::keepFirst();
                FrameLogs::DisplayLog(QStringLiteral("ENGINE IMPORTED"));
                break;
        }
    }
    FrameDatabaseConfig::cleanEveryDefinitionList();
    FrameDatabaseConfig::cleanConfigurationVisualization();
    redrawShell();
    return outcome;
}

// Collects what is stored under one generator's name, together with its definition, into a file in
// the inputs folder. The name is checked before anything is gathered or written.
void Database::exportGenerator(const QString& generator_project) {
    requireLevel(levels::GENERATOR_EXPORT);
    requireProject();
    const QString& g = generator_project;
    // A generator that is not defined would be written as three records
    // over the file of the one that was.
    if (!FrameDatabaseConfig::definitionNames(CONFIG_GENERATOR).contains(g))
        throw CommandError(QStringLiteral("NO GENERATOR NAMED %1").arg(g));
    List records{Value::makeList({CONFIGURATION, CONFIG_FILE_TYPE, CONFIG_FILE_TYPE_GENERATOR}),
                 Value::makeList({CONFIGURATION, CONFIG_COMPATIBILITY, VERSION_COMPATIBILITY})};
    // Only records whose second field is this generator are taken, so other generators stay out of
    // the file.
    for (const QString& kind : {LIBRARY, CONFIG_GENERATORS}) {
        for (const Value& r : get_root_matrix({kind, g}))
            records.push_back(r);
    }
    // The definition itself travels too; without it the import would bring in the generator's
    // contents but not its name in the list of generators.
    records.push_back(Value::makeList({ADD, CONFIG_GENERATOR, g}));
    writeRecordFile(
        {FOLDER_INPUTS, g},
        FILE_NAME_GENERATOR + QLatin1Char('_') + VERSION_COMPATIBILITY + QLatin1Char('_') + g,
        QStringLiteral(".cvg"), records);
}

// Follows the same path as importEngine, including the empty path that counts as Imported, but
// works on a single generator.
Database::ImportOutcome Database::importGenerator(const QString& path) {
    requireLevel(levels::GENERATOR_IMPORT);
    ImportOutcome outcome = ImportOutcome::Imported;
    if (!path.isEmpty()) {
        const RecordFile file = readRecordFile(path, CONFIG_FILE_TYPE_GENERATOR);
        outcome = file.outcome;
        switch (outcome) {
            case ImportOutcome::NotOpened:
                return outcome;
            case ImportOutcome::Unreadable:
                // Unusable names are reported first, then a file of another kind; the general
                // message is left for files that could not be decoded or hold a record that is too
                // short.
                FrameLogs::DisplayLog(
                    !file.badNames.isEmpty()
                        ? refusedNames(QStringLiteral("GENERATOR"), QFileInfo(path).fileName(),
                                       file.badNames)
                    : file.otherKind.isEmpty()
                        ? QStringLiteral("Error Opening Generator")
                        : QStringLiteral("GENERATOR FILE NOT READABLE: %1: it is %2")
                              .arg(QFileInfo(path).fileName(), file.otherKind));
                break;
            case ImportOutcome::VersionMismatch:
                FrameLogs::DisplayLog(QStringLiteral("GENERATOR VERSION MISMATCHED"));
                break;
            case ImportOutcome::Imported:
                // No list is emptied beforehand, unlike in importEngine: the project's other
                // generators have to stay.
                takeOver(file.records);
                FrameLogs::DisplayLog(QStringLiteral("GENERATOR IMPORTED"));
                break;
        }
    }
    FrameDatabaseConfig::cleanConfigurationVisualization();
    redrawShell();
    return outcome;
}

// Rebuilds the list of generators without the named one and writes it back whole. A name that is
// not in the list leaves the definitions as they were.
void Database::deleteGeneratorNamed(const QString& generator) {
    requireLevel(levels::GENERATOR_DELETE);
    FrameDatabaseConfig::ROOT = {ADD, CONFIG_GENERATOR};
    List kept;
    for (const Value& r : get_root_matrix({ADD, CONFIG_GENERATOR})) {
        // The size test guards the access to field 2; a record too short to carry a name cannot
        // match and is kept.
        if (r.list().size() < 3 || r.at(2) != Value(generator))
            kept.push_back(r);
    }
    replace_root_matrix({ADD, CONFIG_GENERATOR}, kept);
    FrameDatabaseConfig::cleanConfigurationDatabase(CONFIG_GENERATOR);
    FrameDatabaseConfig::cleanConfigurationVisualization();
    Notifier::instance().followStore();
    FrameLogs::DisplayLog(QStringLiteral("GENERATOR DELETED"));
}

// Builds a plain text summary: a banner, then one section of names for each of five definition
// lists. It asks for an open project but, unlike the exports above, for no level.
void Database::exportProjectInfo() {
    requireProject();
    const QString rule36(36, QLatin1Char('#'));
    const QString rule41(41, QLatin1Char('#'));
    QStringList lines{QString(),
                      rule36,
                      QStringLiteral("# Project:  ") + PROJECT_FILE_NAME,
                      QStringLiteral("# Software: ") + SOFTWARE_NAME + QLatin1Char(' '),
                      QStringLiteral("# Version:  ") + VERSION + QLatin1Char(' '),
                      QStringLiteral("# Date:     ") + localTimeText(),
                      rule36};
    for (const QString& list :
         {CONFIG_SYSTEM, CONFIG_COMPONENT, CONFIG_GENERATOR, CONFIG_DATA, CONFIG_GLOBAL}) {
        // The blanks here are part of the layout: an empty line, 12 blanks, the heading between
        // two rules, the second with 3 trailing blanks, then a line of 8 blanks before the names.
        lines << QString() << QString(12, QLatin1Char(' ')) << rule41 << QStringLiteral("# ") + list
              << rule41 + QStringLiteral("   ") << QString(8, QLatin1Char(' '));
        const QStringList names = FrameDatabaseConfig::definitionNames(list);
        if (names.isEmpty()) {
            // An empty list still takes one line, so its section ends in two empty lines where a
            // filled one ends in its names and one.
            lines << QString();
        } else {
            lines += names;
        }
        lines << QString();
    }
    // Written as readable text without encoding; joining puts newlines only between lines, so the
    // last one is added by hand.
    Generator::generateFile({FOLDER_PROJECTS, PROJECT_FILE_NAME},
                            PROJECT_FILE_NAME + QStringLiteral("_INFO"), QStringLiteral(".txt"),
                            lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

}  // namespace core
