// The compiled-section cache on disk, against what another user, a damaged
// disk or a full one can put in its way: it may only ever run what this
// user's own program wrote, and may only ever remove its own files.
#include "core/scripting/disk_cache.h"

#include "core/log/frame_logs.h"
#include "core/scripting/python_host.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using core::FrameLogs;
using core::PythonHost;

namespace {

constexpr uid_t kOtherUser = 65534;

class DiskCache : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        PythonHost::ensureStarted();
        core::diskCache().setLimit(core::DiskSectionCache::kDiskCacheBytes);
    }
    void TearDown() override {
        core::diskCache().setLimit(core::DiskSectionCache::kDiskCacheBytes);
        PythonHost::clearCaches();
        CoreFixture::TearDown();
    }

    static QString folder() { return qEnvironmentVariable("CORVANE_CACHE_DIR"); }
    static QString keyFile() {
        return core::DiskSectionCache::secretPath(qEnvironmentVariable("CORVANE_CONFIG"));
    }

    // A header and one section.
    static inline const QString kText =
        "X = 1\nFrameLogs.CHECK_POINT = \"S1\"\nFrameLogs.AddLogStatusText('ran')\n";

    // The log of a run in what is to the cache a new process.
    static QString runFresh(const QString& text = kText) {
        PythonHost::clearCaches();
        FrameLogs::ClearLog();
        PythonHost::run(text);
        return FrameLogs::LOG_TEXT;
    }

    static QStringList cacheFiles(const QString& in = folder()) {
        return QDir(in)
            .entryList(QDir::Files | QDir::System)
            .filter(QRegularExpression("^[0-9a-f]{64}$"));
    }

    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }

    // Writes, through the interpreter, `head` (a Python bytes expression)
    // followed by the marshalled code of a script that logs "planted".
    static void plant(const QString& path, const QString& head) {
        PythonHost::run(QStringLiteral("import marshal, sys\n"
                                       "code = compile(\"FrameLogs.AddLogStatusText('planted')\", "
                                       "'<string>', 'exec')\n"
                                       "open(%1, 'wb').write(%2 + marshal.dumps(code))\n")
                            .arg(core::literalText(core::Value(path)), head));
    }

    static bool runningAsRoot() { return ::geteuid() == 0; }
};

}  // namespace

TEST_F(DiskCache, OwnFilesAreOwnerOnlyAndTakenBackByTheNextProcess) {
    ASSERT_EQ(runFresh(), "<---STATUS--->ran\n");
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 2);  // the header and the section
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    EXPECT_EQ(QFileInfo(keyFile()).size(), 32);
    for (const QString& f : files)
        EXPECT_EQ(modeOf(folder() + "/" + f), 0600u);

    // A file read back is marked as used (at most once a day): set back two
    // days, it is taken, not compiled and written anew.
    const QString section = folder() + "/" + files[0];
    const QByteArray bytes = readAll(section);
    struct timeval old[2] = {{std::time(nullptr) - 2 * 86400, 0},
                             {std::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(section).constData(), old), 0);
    EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
    EXPECT_LT(QFileInfo(section).lastModified().secsTo(QDateTime::currentDateTime()), 3600);
    EXPECT_EQ(readAll(section), bytes);

    // The ledger holds what the folder holds, so no process lists it.
    core::diskCache().flushLedger();
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(folder() + "/" + f).size();
    EXPECT_EQ(readAll(folder() + "/ledger").toLongLong(), total);
}

TEST_F(DiskCache, FilesItDidNotWriteNeverRun) {
    ASSERT_EQ(runFresh(), "<---STATUS--->ran\n");
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 2);
    QMap<QString, QByteArray> genuine;
    for (const QString& f : files)
        genuine.insert(f, readAll(folder() + "/" + f));
    const QString somewhereElse = path("elsewhere");
    writeAll(somewhereElse, genuine.first());

    const struct {
        const char* what;
        std::function<void(const QString& file)> spoil;
    } cases[] = {
        {"the old header, which was enough before",
         [](const QString& file) {
             plant(file, "b'CORVANE SECTION\\n' + sys.version.encode() + b'\\n' + bytes(32)");
         }},
        {"the format line and a made-up MAC",
         [](const QString& file) { plant(file, "b'CORVANE SECTION 2\\n' + bytes(32)"); }},
        {"a genuine file under another section's name",
         [&](const QString& file) {
             for (auto it = genuine.cbegin(); it != genuine.cend(); ++it) {
                 if (!file.endsWith(it.key()))
                     writeAll(file, it.value());
             }
         }},
        {"a file made with another user's key",
         [&](const QString& file) {
             QByteArray other = genuine.value(QFileInfo(file).fileName());
             // The same code, the MAC of a key that is not this user's.
             for (int i = 18; i < 50; ++i)
                 other[i] = static_cast<char>(other[i] ^ 0x5a);
             writeAll(file, other);
         }},
        {"a symbolic link to a genuine copy",
         [&](const QString& file) {
             QFile::remove(file);
             writeAll(somewhereElse, genuine.value(QFileInfo(file).fileName()));
             QFile::link(somewhereElse, file);
         }},
        {"a FIFO",
         [](const QString& file) {
             QFile::remove(file);
             ::mkfifo(QFile::encodeName(file).constData(), 0600);
         }},
        {"an empty file", [](const QString& file) { writeAll(file, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : files)
            c.spoil(folder() + "/" + f);
        EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
        // Each spoiled file went and the genuine one took its place.
        for (const QString& f : files) {
            EXPECT_FALSE(QFileInfo(folder() + "/" + f).isSymLink());
            EXPECT_EQ(readAll(folder() + "/" + f), genuine.value(f));
        }
    }
    EXPECT_TRUE(QFile::exists(somewhereElse)) << "a link is removed, not its target";

    // A genuine file that is not the user's is not taken either.
    if (runningAsRoot()) {
        for (const QString& f : files)
            ASSERT_EQ(
                ::chown(QFile::encodeName(folder() + "/" + f).constData(), kOtherUser, kOtherUser),
                0);
        EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
        for (const QString& f : files)
            EXPECT_EQ(QFileInfo(folder() + "/" + f).ownerId(), ::geteuid());
    }
}

TEST_F(DiskCache, FlippedBytesAreRefusedWithoutACrash) {
    // A larger section: flips land in code, names and constants.
    QString text = "X = 1\nFrameLogs.CHECK_POINT = \"S1\"\n";
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("v%1 = [%1, 'text %1', %1.5, {'k': (%1,)}]\n").arg(i);
    text += "FrameLogs.AddLogStatusText(str(sum(v[0] for v in [v0, v39])))\n";
    ASSERT_EQ(runFresh(text), "<---STATUS--->39\n");
    QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 2);
    QString section;
    for (const QString& f : files) {
        if (QFileInfo(folder() + "/" + f).size() > QFileInfo(section).size())
            section = folder() + "/" + f;
    }
    const QByteArray genuine = readAll(section);
    for (int k = 0; k < 24; ++k) {
        const qsizetype at = genuine.size() * k / 24;
        SCOPED_TRACE(at);
        QByteArray flipped = genuine;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (k % 8)));
        writeAll(section, flipped);
        EXPECT_EQ(runFresh(text), "<---STATUS--->39\n");
        EXPECT_EQ(readAll(section), genuine);
    }
}

TEST_F(DiskCache, AFolderOthersCouldWriteIsNotUsed) {
    // What the folder holds, for each case a folder the cache must not use.
    ASSERT_EQ(runFresh(), "<---STATUS--->ran\n");
    const QStringList genuine = cacheFiles();
    const QString good = folder();
    struct Case {
        const char* what;
        std::function<QString()> make;  // returns the folder to use
        const char* warning;
        bool needsRoot;
    };
    auto copyOfCache = [&](const QString& to, mode_t mode) {
        QDir().mkpath(to);
        for (const QString& f : genuine)
            QFile::copy(good + "/" + f, to + "/" + f);
        ::chmod(QFile::encodeName(to).constData(), mode);
        return to;
    };
    const Case cases[] = {
        {"writable by the group", [&] { return copyOfCache(path("group"), 0770); },
         "is writable by others (mode 0770)", false},
        {"writable by all", [&] { return copyOfCache(path("all"), 01777); },
         "is writable by others (mode 01777)", false},
        {"a symbolic link",
         [&] {
             QFile::link(copyOfCache(path("real"), 0700), path("link"));
             return path("link");
         },
         "is a symbolic link", false},
        {"a file",
         [&] {
             writeAll(path("plain"), "x");
             return path("plain");
         },
         "is not a folder", false},
        {"another user's",
         [&] {
             const QString to = copyOfCache(path("foreign"), 0700);
             ::chown(QFile::encodeName(to).constData(), kOtherUser, kOtherUser);
             return to;
         },
         "belongs to", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !runningAsRoot())
            continue;
        SCOPED_TRACE(c.what);
        const QString used = c.make();
        QMap<QString, QByteArray> before;
        for (const QString& f : QDir(used).entryList(QDir::Files))
            before.insert(f, readAll(used + "/" + f));
        qputenv("CORVANE_CACHE_DIR", used.toUtf8());
        status_.clear();
        EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
        EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
        // One warning each time the folder is looked at anew, naming it.
        ASSERT_EQ(status_.size(), 2);
        EXPECT_TRUE(status_[0].startsWith("SCRIPT CACHE OFF: " + used + " " + c.warning))
            << status_[0].toStdString();
        // Nothing read from it, nothing written or removed.
        QMap<QString, QByteArray> after;
        for (const QString& f : QDir(used).entryList(QDir::Files))
            after.insert(f, readAll(used + "/" + f));
        EXPECT_EQ(after, before);
    }

    // The key must be the user's own and secret too.
    qputenv("CORVANE_CACHE_DIR", good.toUtf8());
    ::chmod(QFile::encodeName(keyFile()).constData(), 0644);
    status_.clear();
    EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
    ASSERT_FALSE(status_.isEmpty());
    EXPECT_EQ(status_[0],
              "SCRIPT CACHE OFF: the cache key " + keyFile() + " is open to others (mode 0644)");
    QFile::remove(keyFile());
    QFile::link(path("elsewhere-key"), keyFile());
    status_.clear();
    EXPECT_EQ(runFresh(), "<---STATUS--->ran\n");
    ASSERT_FALSE(status_.isEmpty());
    EXPECT_EQ(status_[0], "SCRIPT CACHE OFF: the cache key " + keyFile() + " is a symbolic link");
    EXPECT_EQ(QDir(good).entryList(QDir::Files).filter(QRegularExpression("^[0-9a-f]{64}$")),
              genuine);
}

TEST_F(DiskCache, TheTrimRemovesOnlyItsOwnFiles) {
    // Files of the user's that happen to lie in the folder, and a folder.
    const QStringList foreign = {"notes.txt",      "ledger.bak",     QString(64, 'A'),
                                 QString(63, 'a'), QString(65, 'b'), QString(64, 'c') + ".part"};
    for (const QString& f : foreign)
        writeAll(folder() + "/" + f, QByteArray(100000, 'x'));
    QDir().mkpath(folder() + "/" + QString(64, 'd'));
    // Many small runs, each text its own: past the limit the oldest go.
    core::diskCache().setLimit(4000);
    for (int i = 0; i < 60; ++i) {
        runFresh(QStringLiteral("FrameLogs.CHECK_POINT = \"S%1\"\nx = %1\n").arg(i));
        core::diskCache().flushLedger();
    }
    const QStringList kept = cacheFiles();
    EXPECT_LT(kept.size(), 60);
    EXPECT_GT(kept.size(), 0);
    qint64 total = 0;
    for (const QString& f : kept)
        total += QFileInfo(folder() + "/" + f).size();
    EXPECT_LE(total, 4000);
    for (const QString& f : foreign)
        EXPECT_EQ(QFileInfo(folder() + "/" + f).size(), 100000) << f.toStdString();
    EXPECT_TRUE(QFileInfo(folder() + "/" + QString(64, 'd')).isDir());
}

TEST_F(DiskCache, AFullDiskLeavesNoShortFile) {
    // The first run makes the key and the folder; then no file may grow past
    // 100 bytes, as on a disk that is full.
    ASSERT_EQ(runFresh("FrameLogs.CHECK_POINT = \"S0\"\n"), "");
    const QStringList before = cacheFiles();
    QString text = "FrameLogs.CHECK_POINT = \"S1\"\n";
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("v%1 = 'a longer constant %1'\n").arg(i);
    text += "FrameLogs.AddLogStatusText(v49)\n";
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString log = runFresh(text);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(log, "<---STATUS--->a longer constant 49\n");
    // No section was kept, and nothing half-written is left.
    EXPECT_EQ(cacheFiles(), before);
    EXPECT_TRUE(QDir(folder()).entryList({"*.part*"}, QDir::Files).isEmpty());
    // With room again, it is written whole.
    EXPECT_EQ(runFresh(text), "<---STATUS--->a longer constant 49\n");
    EXPECT_EQ(cacheFiles().size(), before.size() + 1);
}
