// The installation's secrets against the scripts a process runs and against
// other users of the machine: the access code given in the environment, and
// the settings file that says who may do what.
#include "core/store/value_literal.h"
#include "support/batch_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Secrets : public Batch {
  protected:
    QString settings() const { return core::Configuration::path(); }
    static QString ownName() {
        const struct passwd* entry = ::getpwuid(::geteuid());
        return entry ? QString::fromLocal8Bit(entry->pw_name)
                     : QStringLiteral("user %1").arg(::geteuid());
    }
    static void chmodTo(const QString& file, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    }
};

}  // namespace

TEST_F(Secrets, TheAccessCodeIsNotInTheEnvironmentScriptsCanRead) {
    core::Configuration::setCode(1, "open sesame");
    // The ALL script of a level-1 mapping looks where a script could look:
    // the environment it was given, and the one the process began with.
    const QString probe =
        "import os\n"
        "start = open('/proc/self/environ', 'rb').read()\n"
        "for word in (b'OPEN SESAME', b'open sesame', b'CORVANE_ACCESS_CODE=o', b'VISIBLE_MARK'):\n"
        "    FrameLogs.AddLogStatusText(word.decode() + ' ' + str(word in start))\n"
        "FrameLogs.AddLogStatusText('os.environ ' + str('CORVANE_ACCESS_CODE' in os.environ))\n";
    const QString literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], 'ADD': [['ADD', 'MACHINE', 'M1']], 'DEFAULT DATA': "
        "[['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', " +
        core::literalText(core::Value(probe)) + "]]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal.toUtf8()));

    // A process of its own: the code must be in its first environment.
    QProcess batch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_ACCESS_CODE", "open sesame");
    env.insert("VISIBLE_MARK", "1");  // what the probe finds when it is there
    batch.setProcessEnvironment(env);
    batch.start(CORVANE_BATCH_PROGRAM,
                {"--workspace", path("ws"), "map", file, "--type", "DATA TABLE"});
    ASSERT_TRUE(batch.waitForFinished(60000));
    const QString out = QString::fromUtf8(batch.readAllStandardOutput());
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("<---STATUS--->VISIBLE_MARK True\n")) << out.toStdString();
    for (const char* hidden : {"OPEN SESAME False", "open sesame False",
                               "CORVANE_ACCESS_CODE=o False", "os.environ False"}) {
        EXPECT_TRUE(out.contains(QStringLiteral("<---STATUS--->%1\n").arg(hidden)))
            << hidden << "\n"
            << out.toStdString();
    }
}

TEST_F(Secrets, SettingsOthersCouldChangeAreRefused) {
    core::Configuration::setCode(1, "open sesame");
    const QString folder = QFileInfo(settings()).absolutePath();
    const QString file = makeProject("Plant");
    const QString ws = path("ws");
    writeAll(path("code.txt"), "open sesame");
    const struct {
        const char* what;
        mode_t fileMode;
        mode_t folderMode;
        uid_t owner;  // of the file; -1: the user's
        const char* refusal;
    } cases[] = {
        {"writable by all", 0666, 0700, uid_t(-1),
         "(owner %1, mode 0666) can be changed by others"},
        {"writable by the group", 0620, 0700, uid_t(-1),
         "(owner %1, mode 0620) can be changed by others"},
        {"in a folder all may write", 0600, 0777, uid_t(-1), "lies in %2 (owner %1, mode 0777)"},
        {"another user's", 0600, 0700, 65534, "(owner %1, mode 0600) can be changed by others"},
        {"in a sticky folder all may write", 0600, 01777, uid_t(-1), nullptr},
        {"readable by others", 0644, 0755, uid_t(-1), nullptr},
    };
    for (const auto& c : cases) {
        if (c.owner != uid_t(-1) && ::geteuid() != 0)
            continue;  // only the administrator can give a file away
        SCOPED_TRACE(c.what);
        chmodTo(settings(), c.fileMode);
        chmodTo(folder, c.folderMode);
        if (c.owner != uid_t(-1)) {
            ASSERT_EQ(::chown(QFile::encodeName(settings()).constData(), c.owner, c.owner), 0);
        }
        const BatchRun applied =
            run({"--workspace", ws, "--code-file", path("code.txt"), "save", file});
        const BatchRun shown = run({"config", "show"});
        const BatchRun key = run({"config", "set-user", "1", "MALLORY"});
        if (c.refusal) {
            const std::string says = "SETTINGS REFUSED: " + settings().toStdString();
            for (const BatchRun& r : {applied, shown, key}) {
                EXPECT_EQ(r.code, app::kExitFailed);
                EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
            }
            const QString owner = c.owner == uid_t(-1) ? ownName() : QStringLiteral("nobody");
            const QString detail =
                QString::fromUtf8(c.refusal).replace("%1", owner).replace("%2", folder);
            EXPECT_NE(applied.err.find(detail.toStdString()), std::string::npos) << applied.err;
        } else {
            EXPECT_EQ(applied.code, app::kExitOk) << applied.err;
            EXPECT_EQ(shown.code, app::kExitOk) << shown.err;
            EXPECT_EQ(key.code, app::kExitOk) << key.err;
        }
        if (c.owner != uid_t(-1)) {
            ASSERT_EQ(::chown(QFile::encodeName(settings()).constData(), ::geteuid(), ::getegid()),
                      0);
        }
    }
    // config show says when the file is readable by others.
    chmodTo(folder, 0700);
    chmodTo(settings(), 0644);
    const BatchRun shown = run({"config", "show"});
    EXPECT_EQ(shown.code, app::kExitOk);
    EXPECT_NE(shown.err.find("warning: " + settings().toStdString() + " has mode 0644"),
              std::string::npos)
        << shown.err;
    chmodTo(settings(), 0600);
    EXPECT_EQ(run({"config", "show"}).err, "");
}
