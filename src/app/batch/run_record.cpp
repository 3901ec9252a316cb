/*
 * Keeps the record of a generation run, checks a tree against such records, and splits machines
 * over jobs. A RunRecord stamps the tree when it is made and again when it is written, and the
 * files whose stamps differ are the ones the run made. The verify command needs no project: it
 * reads the paths, sizes and hashes back from the JSON and compares them with the workspace. The
 * split rests on atto counts from the open database, and the run commands and the plan command
 * share it, so a plan shows what the shards will run.
 */
#include "app/batch/run_record.h"

#include "app/batch.h"
#include "app/batch/commands.h"
#include "core/files/generator.h"
#include "core/files/plain_file.h"
#include "core/model/database_config.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <numeric>
#include <ostream>

#include <sys/stat.h>

namespace app::batch {

namespace {

const QString kCorvane = core::Database::FOLDER_MAIN;

// Feeds the file through the hash without loading it whole. On failure the result still looks like
// a hash, for example that of zero bytes when the file did not open, so a caller must look at ok
// before using it.
QString fileSha256(const QString& path, bool* ok) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *ok = file.open(QIODevice::ReadOnly) && hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// The texts a generator is made of: its libraries, its configuration and its
// genescripts, as the run used them.
QString generatorSha256(const QString& generator) {
    core::List records;
    // The order of the kinds and of the rows goes into the hash. Changing either gives every
    // generator a new hash, and records made earlier no longer compare equal.
    for (const QString& kind :
         {core::records::LIBRARY, core::records::CONFIG_GENERATORS, core::records::GENESCRIPTS}) {
        for (const core::Value& r : core::Database::get_root_matrix({kind, generator}))
            records.push_back(r);
    }
    return sha256Hex(core::writeLiteral(core::Value::makeList(std::move(records))));
}

// The number of rows under the machine in the open database, used as its weight in the split. A
// count taken after mapping may differ from one taken before, so shards are worked out before the
// run starts.
qsizetype attoCount(const QString& machine) {
    return static_cast<qsizetype>(
        core::Database::get_root_matrix({core::records::MACHINES, machine}).size());
}

}  // namespace

// Falls back to the current directory when no workspace is set. The cleaned path has no trailing
// slash, which suits the callers that append "/" and a relative path.
QString workspaceRoot() {
    const QString ws = core::Generator::WORKSPACE_DIR;
    return QDir::cleanPath(ws.isEmpty() ? QDir::currentPath() : QDir(ws).absolutePath());
}

QString sha256Hex(QByteArrayView bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QHash<QString, FileStamp> stampTree(const QString& workspace) {
    QHash<QString, FileStamp> stamps;
    const QDir root(workspace);
    // Hidden files count too. Linked directories are not entered, since the iterator is not told
    // to follow them.
    QDirIterator it(workspace + QLatin1Char('/') + kCorvane, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // A file that vanished between the listing and this call is left out.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // The time becomes one number of nanoseconds: 12 s and 5 ns give 12000000005. The inode
        // tells a file replaced by a rename apart even when size and time are the same.
        stamps.insert(root.relativeFilePath(path),
                      {static_cast<qint64>(st.st_size),
                       static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       static_cast<quint64>(st.st_ino)});
    }
    return stamps;
}

// Without --record all fields but the command stay empty, and the empty file_ is what write()
// tests to do nothing. Otherwise the project must be open already, because its tags are hashed
// here.
RunRecord::RunRecord(const CommandOptions& o, QString command) : command_(std::move(command)) {
    const QStringList given = o.values.value("--record");
    if (given.isEmpty())
        return;
    if (given.size() > 1)
        throw UsageError("--record is given once");
    // Kept as given: a relative name is resolved against the current directory when the record is
    // written.
    file_ = given.front();
    workspace_ = workspaceRoot();
    // The project as it was opened, before the run maps anything into it.
    projectSha_ = sha256Hex(core::writeLiteral(core::Database::list_of_tags));
    before_ = stampTree(workspace_);
}

void RunRecord::write(const QStringList& generators, const QStringList& machines,
                      const QString& shard) const {
    if (file_.isEmpty())
        return;
    const QHash<QString, FileStamp> after = stampTree(workspace_);
    QStringList written;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = before_.constFind(it.key());
        // New and restamped files are listed. The test looks at stamps and not at content, so a
        // file rewritten with the same bytes still belongs to the run. Files that were removed do
        // not appear, as only the present tree is walked.
        if (was == before_.cend() || *was != it.value())
            written.push_back(it.key());
    }
    // The hash map has no fixed order; sorting makes records of equal runs list their files alike.
    std::sort(written.begin(), written.end());
    // The record itself, when it lies in the tree, was not made by the run.
    const QString self = QDir(workspace_).relativeFilePath(QFileInfo(file_).absoluteFilePath());
    written.removeAll(self);

    QJsonArray files;
    for (const QString& path : written) {
        bool ok = false;
        const QString sha = fileSha256(workspace_ + QLatin1Char('/') + path, &ok);
        // One unreadable file gives up the whole record, so a record never lists a file without
        // its hash.
        if (!ok)
            throw core::CommandError(QStringLiteral("FILE NOT READABLE: ") + path);
        files.append(
            QJsonObject{{"path", path}, {"size", after.value(path).size}, {"sha256", sha}});
    }
    QJsonArray gens;
    for (const QString& g : generators)
        gens.append(QJsonObject{{"name", g}, {"sha256", generatorSha256(g)}});
    QJsonObject record{
        {"program", core::Database::SOFTWARE_NAME + core::Database::VERSION},
        {"command", command_},
        {"project",
         QJsonObject{{"name", core::Database::PROJECT_FILE_NAME}, {"sha256", projectSha_}}},
        {"generators", gens},
        {"machines", QJsonArray::fromStringList(machines)},
        {"files", files},
    };
    if (!shard.isEmpty())
        record.insert("shard", shard);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier record as it was.
    QSaveFile out(file_);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Indented);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw core::CommandError(
            QStringLiteral("RECORD NOT WRITTEN: %1: %2").arg(file_, out.errorString()));
}

// "2/5" gives (2, 5). "2/5/1" has three parts, so neither number is read and it is refused; "0/3"
// and "4/3" fail the range test. N needs no test of its own, because 1 <= K <= N already puts it
// above 0.
std::optional<std::pair<int, int>> shardOption(const CommandOptions& o) {
    const QStringList given = o.values.value("--shard");
    if (given.isEmpty())
        return std::nullopt;
    const QStringList parts = given.front().split(QLatin1Char('/'));
    bool okK = false, okN = false;
    const int k = parts.size() == 2 ? parts[0].toInt(&okK) : 0;
    const int n = parts.size() == 2 ? parts[1].toInt(&okN) : 0;
    if (given.size() > 1 || !okK || !okN || k < 1 || k > n)
        throw UsageError("--shard is K/N with 1 <= K <= N");
    return std::make_pair(k, n);
}

// Needs at least one shard, which both shardOption and the plan command make sure of. Machines of
// 50, 30, 30 and 10 attos over 2 shards: 50 goes to the first, both 30s to the second (30, then
// 60), and 10 to the first, which gives 60 and 60. With more shards than machines some lists stay
// empty.
QList<QStringList> splitMachines(const QStringList& machines, int shards) {
    QList<qsizetype> order(machines.size());
    std::iota(order.begin(), order.end(), 0);
    // Counted once up front, since the comparison below asks for the sizes many times.
    QList<qsizetype> attos;
    for (const QString& m : machines)
        attos.push_back(attoCount(m));
    // Largest first; equal sizes keep the project's order, so the split is
    // the same for the same project.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return attos[a] > attos[b]; });
    QList<qsizetype> load(shards, 0);
    QList<int> shardOfMachine(machines.size(), 0);
    for (const qsizetype i : order) {
        const auto least = std::min_element(load.begin(), load.end());
        *least += attos[i];
        shardOfMachine[i] = static_cast<int>(least - load.begin());
    }
    QList<QStringList> split(shards);
    // Handed out in a second pass over the given order; filling the lists in the loop above would
    // leave them sorted by size.
    for (qsizetype i = 0; i < machines.size(); ++i)
        split[shardOfMachine[i]].push_back(machines[i]);
    return split;
}

// K counts from 1 and the list from 0. The machines must be the same list in every job, or the
// shards do not add up to the whole.
QStringList shardOf(const QStringList& machines, const std::optional<std::pair<int, int>>& shard) {
    if (!shard)
        return machines;
    return splitMachines(machines, shard->second).at(shard->first - 1);
}

QString shardText(const std::optional<std::pair<int, int>>& shard) {
    return shard ? QStringLiteral("%1/%2").arg(shard->first).arg(shard->second) : QString();
}

// --- commands ---------------------------------------------------------------

// Checks the files of one or more records against the workspace: 0 when
// every file is there with its size and SHA-256, 1 with the files that
// differ, 2 when a record cannot be read.
int verifyCommand(Context& c) {
    // Works in two passes: every record is read and checked first, then the files. A bad record
    // therefore ends the command before any verdict is printed.
    const CommandOptions o = parseOptions(c.args, {}, {}, c.synopsis);
    if (o.positional.isEmpty())
        usageOf(c.synopsis);
    struct Expected {
        qint64 size;
        QString sha;
    };
    // Keyed by path and sorted, so a file named in several records is hashed once and the verdicts
    // come out in path order.
    QMap<QString, QList<Expected>> expected;
    for (const QString& recordFile : o.positional) {
        // A FIFO or a device given as a record is refused, not waited for.
        const core::PlainFile file = core::readPlainFile(recordFile);
        if (file.status != core::PlainFile::Status::Read) {
            c.err << terminalText(file.status == core::PlainFile::Status::NotAFile
                                      ? core::notAFileMessage(recordFile, file)
                                      : QStringLiteral("RECORD NOT READABLE: ") + recordFile)
                  << "\n";
            return kExitDiffTrouble;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
        // For text that is not a JSON object this is no array, so the loop below has nothing to
        // walk and valid is false already.
        const QJsonValue files = doc.object().value("files");
        bool valid = error.error == QJsonParseError::NoError && doc.isObject() && files.isArray();
        for (const QJsonValue& f : files.toArray()) {
            const QString path = f["path"].toString();
            const QString sha = f["sha256"].toString();
            // A record names files inside the workspace's CORVANE folder only.
            const bool inside = QDir::cleanPath(path) == path &&
                                path.startsWith(kCorvane + QLatin1Char('/')) &&
                                !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
            // An entry without a path has an empty one and fails the prefix test. A SHA-256 in hex
            // has 64 digits, and JSON numbers are read as doubles.
            if (!inside || sha.size() != 64 || !f["size"].isDouble()) {
                valid = false;
                break;
            }
            const Expected e{static_cast<qint64>(f["size"].toDouble()), sha};
            QList<Expected>& list = expected[path];
            // The same entry in two records is kept once; entries that disagree are both kept.
            if (std::none_of(list.cbegin(), list.cend(), [&](const Expected& x) {
                    return x.size == e.size && x.sha == e.sha;
                })) {
                list.push_back(e);
            }
        }
        if (!valid) {
            c.err << terminalText(QStringLiteral("NOT A RECORD: ") + recordFile) << "\n";
            return kExitDiffTrouble;
        }
    }
    const QString workspace = workspaceRoot();
    qsizetype differing = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString full = workspace + QLatin1Char('/') + it.key();
        const QFileInfo info(full);
        const char* verdict = nullptr;
        if (!info.exists()) {
            verdict = "MISSING: ";
        } else if (!info.isFile()) {
            // Only a regular file is read: a FIFO there would never end.
            verdict = "DIFFERENT: ";
        } else {
            bool ok = false;
            const QString sha = fileSha256(full, &ok);
            // Records of shards that made the same file differently cannot
            // both hold: the file differs from one of them.
            for (const Expected& e : it.value()) {
                // All expectations have to hold, and a file that could not be read fails every one
                // of them.
                if (!ok || e.size != info.size() || e.sha != sha)
                    verdict = "DIFFERENT: ";
            }
        }
        if (verdict) {
            ++differing;
            c.out << verdict << terminalText(it.key()) << "\n";
        }
    }
    if (differing > 0) {
        c.out.flush();
        return kExitDiffers;
    }
    c.out << "FILES VERIFIED: " << expected.size() << "\n";
    c.out.flush();
    return kExitOk;
}

// The split of the project's machines over N pipeline jobs, as --shard K/N
// takes them.
int planCommand(Context& c) {
    const CommandOptions o = parseOptions(c.args, {"--shards", "--format"}, {}, c.synopsis);
    if (o.positional.size() != 1 || o.values.value("--shards").size() != 1)
        usageOf(c.synopsis);
    bool ok = false;
    const int shards = o.values["--shards"].front().toInt(&ok);
    // Text that is no number leaves ok false. The lower bound also keeps splitMachines from
    // looking for the least of no loads.
    if (!ok || shards < 1)
        throw UsageError("--shards needs a number above 0");
    const QString format = diffFormat(o);
    openProject(o.positional[0]);
    // The split that shardOf makes for a run over all machines. A run limited by --machine splits
    // a shorter list and can differ from this plan.
    const QList<QStringList> split = splitMachines(
        core::FrameDatabaseConfig::definitionNames(core::records::CONFIG_SYSTEM), shards);
    QJsonArray jobs;
    QByteArray text;
    for (int k = 0; k < shards; ++k) {
        // Counts from 1, in the form --shard reads: for 3 shards "1/3", "2/3" and "3/3".
        const QString name = QStringLiteral("%1/%2").arg(k + 1).arg(shards);
        qsizetype attos = 0;
        for (const QString& m : split[k])
            attos += attoCount(m);
        jobs.append(QJsonObject{
            {"shard", name}, {"attos", attos}, {"machines", QJsonArray::fromStringList(split[k])}});
        text += QStringLiteral("SHARD %1: %2 MACHINES, %3 ATTOS\n")
                    .arg(name)
                    .arg(split[k].size())
                    .arg(attos)
                    .toUtf8();
        for (const QString& m : split[k])
            text += "  " + m.toUtf8() + "\n";
    }
    // The plain text is built in either case and replaced here when JSON is asked for.
    if (format == QLatin1String("json"))
        text = QJsonDocument(
                   QJsonObject{{"project", core::Database::PROJECT_FILE_NAME}, {"shards", jobs}})
                   .toJson(QJsonDocument::Indented);
    c.out << terminalText(QString::fromUtf8(text));
    c.out.flush();
    return kExitOk;
}

}  // namespace app::batch
