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

    // A run text as the host writes one: a header, a short section and two
    // long pieces of constants of many kinds. The whole compiled text is kept
    // in one file, each long piece in one of its own (a text that changes
    // elsewhere takes them from there); the short section only inside the
    // whole text's file.
    static core::RunText text(const QString& section = "ran") {
        core::RunText t(QStringLiteral("X = 1\n"));
        t.startSection();
        t += QStringLiteral("FrameLogs.CHECK_POINT = \"S1\"\nFrameLogs.AddLogStatusText('%1')\n")
                 .arg(section);
        for (int n = 1; n <= 2; ++n) {
            t.cut();
            for (int i = 0; i < 200; ++i)
                t += QStringLiteral("v%1_%2 = [%1, 'text %1', %1.5, {'k': (%1,)}]\n").arg(i).arg(n);
            t += QStringLiteral("FrameLogs.AddLogStatusText('long %1')\n").arg(n);
        }
        return t;
    }
    static inline const QString kLog =
        "<---STATUS--->ran\n<---STATUS--->long 1\n<---STATUS--->long 2\n";

    // A run text of a section only, with `body` in it.
    static core::RunText small(const QString& body) {
        core::RunText t(QStringLiteral("X = 1\n"));
        t.startSection();
        t += "FrameLogs.CHECK_POINT = \"S1\"\n" + body;
        return t;
    }

    // The log of a run in what is to the cache a new process.
    static QString runFresh(const core::RunText& run = text()) {
        PythonHost::clearCaches();
        FrameLogs::ClearLog();
        PythonHost::run(run);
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

    static ino_t inodeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_ino;
    }

    // The file of the whole run text among `files`: it holds every piece,
    // so it is the largest.
    static QString wholeTextFile(const QStringList& files) {
        QString largest;
        for (const QString& f : files) {
            if (largest.isEmpty() ||
                QFileInfo(folder() + "/" + f).size() > QFileInfo(folder() + "/" + largest).size())
                largest = f;
        }
        return largest;
    }

    // Checks that new processes take `files` (those of text()) as they are:
    // the whole text's file when the text runs unchanged, the pieces' files
    // when its short section changed. A file refused would be written anew;
    // each keeps the time it was last written (an hour ago, so that reading
    // it does not mark it as used) and its bytes.
    static void expectTaken(const QStringList& files) {
        const std::time_t hourAgo = std::time(nullptr) - 3600;
        QMap<QString, QByteArray> bytes;
        for (const QString& f : files) {
            const QString file = folder() + "/" + f;
            struct timeval then[2] = {{hourAgo, 0}, {hourAgo, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), then), 0);
            bytes.insert(f, readAll(file));
        }
        EXPECT_EQ(runFresh(), kLog);
        EXPECT_EQ(runFresh(text("changed")),
                  "<---STATUS--->changed\n<---STATUS--->long 1\n<---STATUS--->long 2\n");
        // The changed text's own file goes again.
        for (const QString& f : cacheFiles()) {
            if (!files.contains(f))
                QFile::remove(folder() + "/" + f);
        }
        for (const QString& f : files) {
            SCOPED_TRACE(f.toStdString());
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder() + "/" + f).constData(), &st), 0);
            EXPECT_EQ(st.st_mtime, hourAgo);
            EXPECT_EQ(readAll(folder() + "/" + f), bytes.value(f));
        }
    }

    // Writes, through the interpreter, `head` (a Python bytes expression)
    // followed by the marshalled code of a script that logs "planted", in
    // the form the file named `path` holds: a whole run text's tuple of
    // pieces, or a piece.
    static void plant(const QString& path, const QString& head, bool wholeText) {
        PythonHost::run(QStringLiteral("import marshal, sys\n"
                                       "code = compile(\"FrameLogs.AddLogStatusText('planted')\", "
                                       "'<string>', 'exec')\n"
                                       "if %3:\n"
                                       "    code = (False, code, 0)\n"
                                       "open(%1, 'wb').write(%2 + marshal.dumps(code))\n")
                            .arg(core::literalText(core::Value(path)), head,
                                 wholeText ? QStringLiteral("True") : QStringLiteral("False")));
    }

    static bool runningAsRoot() { return ::geteuid() == 0; }
};

}  // namespace

TEST_F(DiskCache, OwnFilesAreOwnerOnlyAndTakenBackByTheNextProcess) {
    ASSERT_EQ(runFresh(), kLog);
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 3);  // the whole text and its two long pieces
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    EXPECT_EQ(QFileInfo(keyFile()).size(), 32);
    QMap<QString, QByteArray> genuine;
    QMap<QString, ino_t> inodes;
    for (const QString& f : files) {
        EXPECT_EQ(modeOf(folder() + "/" + f), 0600u);
        genuine.insert(f, readAll(folder() + "/" + f));
        inodes.insert(f, inodeOf(folder() + "/" + f));
    }

    // A file read back is marked as used (at most once a day): set back two
    // days, it is taken (the same file, not one written anew) and marked.
    // The unchanged text is read from its own file alone.
    const QString whole = wholeTextFile(files);
    auto setBack = [](const QString& file) {
        struct timeval old[2] = {{std::time(nullptr) - 2 * 86400, 0},
                                 {std::time(nullptr) - 2 * 86400, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), old), 0);
    };
    auto recentlyUsed = [](const QString& file) {
        return QFileInfo(file).lastModified().secsTo(QDateTime::currentDateTime()) < 3600;
    };
    for (const QString& f : files)
        setBack(folder() + "/" + f);
    EXPECT_EQ(runFresh(), kLog);
    EXPECT_TRUE(recentlyUsed(folder() + "/" + whole));
    // A text changed in its short section takes its long pieces from their
    // files and gets a whole-text file of its own.
    EXPECT_EQ(runFresh(text("changed")),
              "<---STATUS--->changed\n<---STATUS--->long 1\n<---STATUS--->long 2\n");
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_TRUE(recentlyUsed(folder() + "/" + f));
        EXPECT_EQ(inodeOf(folder() + "/" + f), inodes.value(f));
        EXPECT_EQ(readAll(folder() + "/" + f), genuine.value(f));
    }
    EXPECT_EQ(cacheFiles().size(), 4);

    // The ledger holds what the folder holds, so no process lists it.
    core::diskCache().flushLedger();
    qint64 total = 0;
    for (const QString& f : cacheFiles())
        total += QFileInfo(folder() + "/" + f).size();
    EXPECT_EQ(readAll(folder() + "/ledger").toLongLong(), total);
}

TEST_F(DiskCache, FilesItDidNotWriteNeverRun) {
    // The whole-text file of another text, to put under this text's name.
    ASSERT_EQ(runFresh(text("other")),
              "<---STATUS--->other\n<---STATUS--->long 1\n<---STATUS--->long 2\n");
    const QString otherFile = wholeTextFile(cacheFiles());
    const QByteArray otherWhole = readAll(folder() + "/" + otherFile);
    ASSERT_TRUE(QFile::remove(folder() + "/" + otherFile));

    ASSERT_EQ(runFresh(), kLog);
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 3);
    const QString whole = wholeTextFile(files);
    QMap<QString, QByteArray> genuine;
    for (const QString& f : files)
        genuine.insert(f, readAll(folder() + "/" + f));
    const QString somewhereElse = path("elsewhere");
    auto isWhole = [&whole](const QString& file) { return file.endsWith(whole); };

    const struct {
        const char* what;
        std::function<void(const QString& file)> spoil;
    } cases[] = {
        {"the old header, which was enough before",
         [&](const QString& file) {
             plant(file, "b'CORVANE SECTION\\n' + sys.version.encode() + b'\\n' + bytes(32)",
                   isWhole(file));
         }},
        {"the format line and a made-up MAC",
         [&](const QString& file) {
             plant(file, "b'CORVANE SECTION 2\\n' + bytes(32)", isWhole(file));
         }},
        {"a genuine file under another name of its kind",
         [&](const QString& file) {
             if (isWhole(file)) {
                 writeAll(file, otherWhole);
                 return;
             }
             // The two pieces change places.
             for (auto it = genuine.cbegin(); it != genuine.cend(); ++it) {
                 if (!file.endsWith(it.key()) && it.key() != whole)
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
             const QString copy = somewhereElse + QFileInfo(file).fileName();
             writeAll(copy, genuine.value(QFileInfo(file).fileName()));
             QFile::link(copy, file);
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
        QMap<QString, QByteArray> spoiled;
        for (const QString& f : files) {
            c.spoil(folder() + "/" + f);
            if (QFileInfo(folder() + "/" + f).isFile() &&
                !QFileInfo(folder() + "/" + f).isSymLink())
                spoiled.insert(f, readAll(folder() + "/" + f));
        }
        EXPECT_EQ(runFresh(), kLog);
        // Each spoiled file went, and what took its place is taken as it is.
        for (const QString& f : files) {
            SCOPED_TRACE(f.toStdString());
            const QFileInfo now(folder() + "/" + f);
            EXPECT_TRUE(now.isFile() && !now.isSymLink());
            if (spoiled.contains(f)) {
                EXPECT_NE(readAll(folder() + "/" + f), spoiled.value(f));
            }
        }
        expectTaken(files);
    }
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(somewhereElse + f)) << "a link is removed, not its target";

    // A genuine file that is not the user's is not taken either.
    if (runningAsRoot()) {
        for (const QString& f : files)
            ASSERT_EQ(
                ::chown(QFile::encodeName(folder() + "/" + f).constData(), kOtherUser, kOtherUser),
                0);
        EXPECT_EQ(runFresh(), kLog);
        for (const QString& f : files)
            EXPECT_EQ(QFileInfo(folder() + "/" + f).ownerId(), ::geteuid());
    }
}

TEST_F(DiskCache, FlippedBytesAreRefusedWithoutACrash) {
    // Flips land in code, names and constants of many kinds, in the whole
    // text's file and in the pieces' files alike.
    ASSERT_EQ(runFresh(), kLog);
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 3);
    QMap<QString, QByteArray> genuine;
    for (const QString& f : files)
        genuine.insert(f, readAll(folder() + "/" + f));
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        QMap<QString, QByteArray> flipped;
        for (const QString& f : files) {
            QByteArray bytes = genuine.value(f);
            const qsizetype at = bytes.size() * k / 24;
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (k % 8)));
            writeAll(folder() + "/" + f, bytes);
            flipped.insert(f, bytes);
        }
        EXPECT_EQ(runFresh(), kLog);
        for (const QString& f : files)
            EXPECT_NE(readAll(folder() + "/" + f), flipped.value(f)) << f.toStdString();
        expectTaken(files);
    }
}

TEST_F(DiskCache, AFolderOthersCouldWriteIsNotUsed) {
    // What the folder holds, for each case a folder the cache must not use.
    ASSERT_EQ(runFresh(), kLog);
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
        EXPECT_EQ(runFresh(), kLog);
        EXPECT_EQ(runFresh(), kLog);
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
    EXPECT_EQ(runFresh(), kLog);
    ASSERT_FALSE(status_.isEmpty());
    EXPECT_EQ(status_[0],
              "SCRIPT CACHE OFF: the cache key " + keyFile() + " is open to others (mode 0644)");
    QFile::remove(keyFile());
    QFile::link(path("elsewhere-key"), keyFile());
    status_.clear();
    EXPECT_EQ(runFresh(), kLog);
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
        runFresh(small(QStringLiteral("x = %1\n").arg(i)));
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
    ASSERT_EQ(runFresh(small("")), "");
    const QStringList before = cacheFiles();
    QString body;
    for (int i = 0; i < 50; ++i)
        body += QStringLiteral("v%1 = 'a longer constant %1'\n").arg(i);
    const core::RunText run = small(body + "FrameLogs.AddLogStatusText(v49)\n");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString log = runFresh(run);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(log, "<---STATUS--->a longer constant 49\n");
    // Nothing was kept, and nothing half-written is left.
    EXPECT_EQ(cacheFiles(), before);
    EXPECT_TRUE(QDir(folder()).entryList({"*.part*"}, QDir::Files).isEmpty());
    // With room again, it is written whole.
    EXPECT_EQ(runFresh(run), "<---STATUS--->a longer constant 49\n");
    EXPECT_EQ(cacheFiles().size(), before.size() + 1);
}

TEST_F(DiskCache, LongTextsGivenToCompileAreKeptForTheNextProcess) {
    // A wrapped script compiles its text at run time; a long one is read
    // back by the next process, with its errors as they were.
    const core::RunText run = small(
        "T = 'y = 41\\n' + '#' * 9000 + '\\ny += 1\\n'\n"
        "exec(compile(T, '<dynamic_call>', 'exec'))\n"
        "FrameLogs.AddLogStatusText(str(y))\n"
        "try:\n"
        "    compile(T + '(', '<dynamic_call>', 'exec')\n"
        "except SyntaxError as e:\n"
        "    FrameLogs.AddLogStatusText(str(e.lineno))\n");
    const QString log = "<---STATUS--->42\n<---STATUS--->4\n";
    ASSERT_EQ(runFresh(run), log);
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 2);  // the run text's and the compiled text's
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    for (const QString& f : files) {
        struct timeval then[2] = {{hourAgo, 0}, {hourAgo, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(folder() + "/" + f).constData(), then), 0);
    }
    EXPECT_EQ(runFresh(run), log);
    EXPECT_EQ(cacheFiles(), files);
    for (const QString& f : files)
        EXPECT_EQ(QFileInfo(folder() + "/" + f).lastModified().toSecsSinceEpoch(), hourAgo);
}
