/*
 * Runs the batch commands inside the test process and checks their exit code, both output streams
 * and the files they leave in a workspace. Many tests write a project as a literal, encode it into
 * a file and run one or more commands on it, at a chosen access level where that matters. Runs of
 * one test build on each other: imports read what exports left, verify reads records, and diff
 * reads saved projects, so their order counts. Because the process is shared, a signal, an
 * environment variable or a configuration change made by a test reaches the command directly.
 */
#include "app/batch.h"
#include "core/files/generator.h"
#include "core/store/database.h"
#include "support/batch_fixture.h"

#include "core/files/configuration.h"
#include "core/store/levels.h"
#include "core/store/value_literal.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(Batch, HelpVersionAndUsageErrors) {
    const BatchRun help = run({"--help"});
    EXPECT_EQ(help.code, app::kExitOk);
    EXPECT_NE(help.out.find("Usage: corvane-batch"), std::string::npos);
    EXPECT_NE(help.out.find("save PROJECT_FILE"), std::string::npos);

    EXPECT_EQ(run({"--version"}).out, "corvane-batch CORVANE V.03.08\n");

    // Each case must end with kExitUsage and name its trouble: no command at all, an unknown one,
    // a command without its file, an option without its value, and a level outside 0 to 5.
    const struct {
        QStringList args;
        const char* says;
    } usage[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"save"}, "usage: corvane-batch"},
        {{"--workspace"}, "--workspace needs a value"},
        {{"config", "set-code", "9"}, "from 0 to 5"},
    };
    for (const auto& u : usage) {
        const BatchRun r = run(u.args);
        EXPECT_EQ(r.code, app::kExitUsage) << u.says;
        EXPECT_NE(r.err.find(u.says), std::string::npos) << r.err;
    }
}

TEST_F(Batch, ConfigCommandsNeverShowSecrets) {
    // With the configuration file gone, the first init has to make a key; the second finds that
    // key and must only report it.
    QFile::remove(core::Configuration::path());
    EXPECT_NE(run({"config", "init"}).out.find("created a new file key"), std::string::npos);
    EXPECT_NE(run({"config", "init"}).out.find("already configured"), std::string::npos);

    // The second argument of run() is the command's standard input. The key is read from there, so
    // it need not appear among the arguments.
    EXPECT_EQ(run({"config", "set-key"}, "too short\n").code, app::kExitFailed);
    EXPECT_EQ(run({"config", "set-key"}, std::string(kKeyText) + "\n").code, app::kExitOk);
    // The key is compared in the configuration itself, since the output of the commands must not
    // show it.
    EXPECT_EQ(core::Configuration::fileKey(), core::Configuration::keyFromText(kKeyText));

    EXPECT_EQ(run({"config", "set-code", "2"}, "Hidden Code\n").code, app::kExitOk);
    // This code is refused, and the refusal must store nothing: further down, show still reports
    // level 3 without a code.
    EXPECT_EQ(run({"config", "set-code", "3"}, "1234\n").code, app::kExitFailed);
    // Only level 2 gets a user name, so show also has to print the default name, LEVEL 3, for the
    // level left alone.
    EXPECT_EQ(run({"config", "set-user", "2", "ENGINEER"}).code, app::kExitOk);
    const BatchRun show = run({"config", "show"});
    EXPECT_NE(show.out.find("file key: set"), std::string::npos);
    EXPECT_NE(show.out.find("level 2: user ENGINEER, code set"), std::string::npos);
    EXPECT_NE(show.out.find("level 3: user LEVEL 3, code not set"), std::string::npos);
    // The code is looked for in capitals as well as in the typed form, because codes match
    // whatever their case and a leak could come in either spelling.
    for (const std::string& secret :
         {std::string(kKeyText), std::string("HIDDEN"), std::string("Hidden")}) {
        EXPECT_EQ(show.out.find(secret), std::string::npos);
    }
}

TEST_F(Batch, SaveOpensThenSavesIntoTheWorkspace) {
    const QString file = makeProject("Line A");
    const QString workspace = path("ws");
    const BatchRun r = run({"--workspace", workspace, "save", file});
    EXPECT_EQ(r.code, app::kExitOk) << r.err;
    EXPECT_NE(r.err.find("Project - Succesfully Opened"), std::string::npos);
    EXPECT_NE(r.err.find("FILE GENERATED:  > CORVANE > PROJECTS > Line A > Line A_PROJECT.cvp"),
              std::string::npos);
    EXPECT_TRUE(QFile::exists(workspace + "/CORVANE/PROJECTS/Line A/Line A_PROJECT.cvp"));
    // No access code was given, so only the encoded project is written. With level 1, as in the
    // next test, the plain copy appears beside it.
    EXPECT_FALSE(QFile::exists(workspace + "/CORVANE/PROJECTS/Line A/Line A_DUMMY.cvp"));
}

TEST_F(Batch, AccessCodeFromFileOrEnvironment) {
    // Stored as "level one", given as "Level One" with a line break from the file and as
    // "levelone" from the environment: case, blanks and the line end do not count in the match.
    core::Configuration::setCode(1, "level one");
    // The second argument makes a project of version V02, which opens or not depending on the
    // access level of the run.
    const QString file = makeProject("Old", "V02");
    const QString workspace = path("ws");

    // At level 5 the old version is refused.
    const BatchRun refused = run({"--workspace", workspace, "save", file});
    EXPECT_EQ(refused.code, app::kExitFailed);
    EXPECT_NE(refused.err.find("PROJECT FILE VERSION MISMATCH"), std::string::npos);

    writeAll(path("code.txt"), "Level One\n");
    const BatchRun accepted =
        run({"--code-file", path("code.txt"), "--workspace", workspace, "save", file});
    // The same file and the same command as in the refused run; only the level differs, so the
    // level is what lets the old version in.
    EXPECT_EQ(accepted.code, app::kExitOk) << accepted.err;
    EXPECT_NE(accepted.err.find("CURRENT USER : LEVEL 1"), std::string::npos);
    EXPECT_TRUE(QFile::exists(workspace + "/CORVANE/PROJECTS/Old/Old_DUMMY.cvp"));

    qputenv("CORVANE_ACCESS_CODE", "levelone");
    const BatchRun fromEnv = run({"--workspace", workspace, "save", file});
    // Keeps the code from raising the level of later runs, even if this run ended before reading
    // it.
    qunsetenv("CORVANE_ACCESS_CODE");
    EXPECT_EQ(fromEnv.code, app::kExitOk) << fromEnv.err;
}

TEST_F(Batch, FailuresExitNonZeroWithTheMessage) {
    const BatchRun missing = run({"save", path("nowhere.cvp")});
    EXPECT_EQ(missing.code, app::kExitFailed);
    EXPECT_NE(missing.err.find("FILE NOT OPENED: "), std::string::npos);

    // This file exists but holds no project, so the failure comes from reading its content, with
    // another message than for a missing path.
    writeAll(path("bad.cvp"), "garbage");
    const BatchRun bad = run({"save", path("bad.cvp")});
    EXPECT_EQ(bad.code, app::kExitFailed);
    EXPECT_NE(bad.err.find("Error opening project"), std::string::npos);

    // The project name becomes a folder below PROJECTS. The name \"..\" would lead out of it, so
    // the save is refused by the name alone.
    const BatchRun refused = run({"--workspace", path("ws"), "save", makeProject("..")});
    EXPECT_EQ(refused.code, app::kExitFailed);
    EXPECT_NE(refused.err.find("INVALID FOLDER NAME"), std::string::npos);
}

TEST_F(Batch, MapPrintsTheLogAndSavesOnRequest) {
    // The component table gives SPEED the value 1500, while the ALL script raises an error. One
    // run can thus show an error row and a stored table value side by side.
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'MACHINE', 'M2'], ['ADD', 'COMPONENT', 'PUMP'], "
        "['ADD', 'DATA', 'SPEED']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}], ['MACHINES', 'M2', 'PUMP', "
        "'A_01_P_01', {}]], "
        "'DEFAULT DATA': [['DEFAULT DATA', 'PUMP', 'TABLE', {'SPEED': '1500'}], "
        "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'raise ValueError(\"broken\")']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));
    const QString workspace = path("ws");
    const QString plain = plainCopy(file, "Plant");

    // Both machines hold an atto with the same tag, so only the machine name tells whether
    // --machine kept the run to M2.
    const BatchRun only =
        runAt(0, {"--workspace", workspace, "map", plain, "--machine", "M2", "--type", "CHILDS"});
    EXPECT_EQ(only.code, app::kExitOk) << only.err;
    EXPECT_NE(only.out.find("<---OK--->MACHINE M2 AUTOMAPPING CHILDS FINISHED \n"),
              std::string::npos)
        << only.out;
    // Not only the mapping of M1 but every mention of it must be missing from the log.
    EXPECT_EQ(only.out.find("M1"), std::string::npos);

    // With --strict, error rows turn into the exit code kExitErrorRows, but they do not stop the
    // run or the save: the last step of M2 is still logged and the project is written.
    const BatchRun all = runAt(0, {"--workspace", workspace, "--strict", "map", plain, "--save"});
    EXPECT_EQ(all.code, app::kExitErrorRows) << all.err;
    EXPECT_NE(all.out.find("error=ValueError('broken')"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("MACHINE M2 AUTOMAPPING DATA EDITS FINISHED"), std::string::npos);
    const QString saved = workspace + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp";
    // An ASSERT, because the next line reads this file and could only report a misleading second
    // failure without it.
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_TRUE(core::Generator::decodeBytes(readAll(saved)).contains("'SPEED': '1500'"));

    // A machine the project does not have is a failed run; an option the command does not know is
    // a usage error, found in the arguments.
    EXPECT_EQ(runAt(0, {"map", plain, "--machine", "M9"}).code, app::kExitFailed);
    EXPECT_EQ(run({"map", file, "--bogus"}).code, app::kExitUsage);
}

TEST_F(Batch, GenerationCommands) {
    // G has no type record and works per machine; PG is configured as PROJECT. The script of G
    // raises its tag name, so the log proves that it ran for that atto.
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'GENERATOR', "
        "'G'], "
        "['ADD', 'GENERATOR', 'PG']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}]], "
        "'CONFIG GENERATORS': [['CONFIG GENERATORS', 'PG', 'PROJECT']], "
        "'GENESCRIPTS': [['GENESCRIPTS', 'G', 'PUMP', 'raise ValueError(tag_name)']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));
    const QString ws = path("ws");

    // ALL means the generators that work per machine, so PG must not appear. Without --strict the
    // script's error is only a row in the log and the exit code stays kExitOk.
    const BatchRun all = run({"--workspace", ws, "generate", file, "--generator", "ALL"});
    EXPECT_EQ(all.code, app::kExitOk) << all.err;
    EXPECT_NE(all.out.find("error=ValueError('A_01_P_01')"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("FILES G GENERATED FOR MACHINE: M1"), std::string::npos);
    EXPECT_EQ(all.out.find("FILES PG GENERATED"), std::string::npos);
    // The same script error as above, now with --strict: the exit code changes to kExitErrorRows.
    EXPECT_EQ(run({"--workspace", ws, "--strict", "generate", file, "--generator", "G", "--machine",
                   "M1"})
                  .code,
              app::kExitErrorRows);

    // A generator of type PROJECT has a command of its own, and its log row names the project
    // instead of a machine.
    const BatchRun project =
        run({"--workspace", ws, "generate-project", file, "--generator", "PG"});
    EXPECT_EQ(project.code, app::kExitOk) << project.err;
    EXPECT_NE(project.out.find("<---STATUS--->FILES PG GENERATED FOR PROJECT: Plant"),
              std::string::npos);

    const BatchRun update =
        runAt(2, {"--workspace", ws, "update-methods", file, "--generator", "G", "--save"});
    EXPECT_EQ(update.code, app::kExitOk) << update.err;
    // The literal contains no addPump anywhere. The name is made from the component PUMP by
    // update-methods and reaches the saved file through --save.
    EXPECT_TRUE(
        core::Generator::decodeBytes(readAll(ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"))
            .contains("Configuration . addPump ("));

    // A generator name the project does not have is looked up and fails; a missing --generator is
    // refused as wrong usage.
    EXPECT_EQ(run({"generate", file, "--generator", "NOPE"}).code, app::kExitFailed);
    EXPECT_EQ(run({"generate", file}).code, app::kExitUsage);
}

TEST_F(Batch, ExchangeFileCommands) {
    // The library record gives G some content of its own, which generator-delete below must take
    // out of the project again.
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'GENERATOR', "
        "'G']], "
        "'LIBRARY': [['LIBRARY', 'G', 'LIBRARY_API', 'x = 1']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));
    const QString ws = path("ws");

    // The exports come first, because the imports further down read the files they leave in this
    // workspace.
    EXPECT_EQ(runAt(2, {"--workspace", ws, "engine-export", file}).code, app::kExitOk);
    EXPECT_EQ(runAt(1, {"--workspace", ws, "generator-export", file, "G"}).code, app::kExitOk);
    EXPECT_EQ(run({"--workspace", ws, "info", file}).code, app::kExitOk);
    const QString engine = ws + "/CORVANE/PROJECTS/Plant/Plant_ENGINE_V03.cve";
    const QString generator = ws + "/CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg";
    EXPECT_TRUE(QFile::exists(engine));
    EXPECT_TRUE(QFile::exists(generator));
    EXPECT_TRUE(QFile::exists(ws + "/CORVANE/PROJECTS/Plant/Plant_INFO.txt"));

    // The engine goes back into the project it came from, so the import has nothing to object to
    // and the test is about the command's path from file to save.
    const BatchRun imported =
        runAt(2, {"--workspace", ws, "engine-import", file, engine, "--save"});
    EXPECT_EQ(imported.code, app::kExitOk) << imported.err;
    EXPECT_NE(imported.err.find("ENGINE IMPORTED"), std::string::npos);
    EXPECT_EQ(runAt(2, {"--workspace", ws, "generator-import", file, generator}).code,
              app::kExitOk);

    const BatchRun deleted = runAt(2, {"--workspace", ws, "generator-delete", file, "G", "--save"});
    EXPECT_EQ(deleted.code, app::kExitOk) << deleted.err;
    // `file` still holds the library record when it is opened, so its absence from the saved
    // project is the work of the delete.
    EXPECT_FALSE(
        core::Generator::decodeBytes(readAll(ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"))
            .contains("'LIBRARY_API'"));

    // A code file that cannot be read is a plain failure, kExitFailed. A readable file with a
    // wrong code gives kExitAccess instead, as the test of the gated commands shows.
    EXPECT_EQ(run({"--workspace", ws, "--code-file", path("none"), "manifest-export", file}).code,
              app::kExitFailed);
    EXPECT_EQ(runAt(4, {"--workspace", ws, "manifest-export", file}).code, app::kExitOk);
    const QString manifest = ws + "/CORVANE/PROJECTS/Plant/Plant_MANIFEST.xlsx";
    EXPECT_TRUE(QFile::exists(manifest));
    const BatchRun manifestImport =
        runAt(4, {"--workspace", ws, "manifest-import", file, manifest});
    EXPECT_EQ(manifestImport.code, app::kExitOk) << manifestImport.err;
    EXPECT_NE(manifestImport.err.find("MANIFEST IMPORTED"), std::string::npos);
    // The project file stands in for the workbook here: what is not a workbook must fail, not
    // import as an empty one.
    EXPECT_EQ(runAt(4, {"manifest-import", file, file}).code, app::kExitFailed);

    writeAll(path("bad.cvg"), "garbage");
    // Run at a level that may import, so the failure is about the content of the file and not
    // about access.
    const BatchRun bad = runAt(2, {"generator-import", file, path("bad.cvg")});
    EXPECT_EQ(bad.code, app::kExitFailed);
    EXPECT_NE(bad.err.find("Error Opening Generator"), std::string::npos);
}

// A lower number means more rights. Each case runs twice in the same workspace: one level above
// its limit, where it must be refused and write nothing, and then at the limit, where it must
// succeed.
TEST_F(Batch, GatedCommandsKeepTheAccessLevelsOfTheWindow) {
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'GENERATOR', "
        "'G']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}]], "
        "'LIBRARY': [['LIBRARY', 'G', 'LIBRARY_API', 'x = 1']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));
    const QString ws = path("ws");
    // Files the imports read, made in a workspace of their own; level 0
    // opens the plain copy.
    const QString other = path("other");
    // ASSERT, since the import cases below would fail for lack of these files and hide the real
    // cause. Level 1 is within the limit of all three exports.
    ASSERT_EQ(runAt(1, {"--workspace", other, "engine-export", file}).code, app::kExitOk);
    ASSERT_EQ(runAt(1, {"--workspace", other, "generator-export", file, "G"}).code, app::kExitOk);
    ASSERT_EQ(runAt(1, {"--workspace", other, "manifest-export", file}).code, app::kExitOk);
    const QString plain = plainCopy(file, "Plant");
    const QString engine = other + "/CORVANE/PROJECTS/Plant/Plant_ENGINE_V03.cve";
    const QString generator = other + "/CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg";
    const QString manifest = other + "/CORVANE/PROJECTS/Plant/Plant_MANIFEST.xlsx";

    struct Case {
        int level;
        QStringList args;
    };
    // Here map has two limits, set by its --type: 1 for DATA TABLE, 0 for CHILDS or for no type at
    // all. A manifest import needs level 4 both with --save and with --dry-run.
    const Case cases[] = {
        {2, {"engine-export", file}},
        {2, {"engine-import", file, engine, "--save"}},
        {1, {"generator-export", file, "G"}},
        {2, {"generator-import", file, generator, "--save"}},
        {2, {"generator-delete", file, "G", "--save"}},
        {2, {"update-methods", file, "--generator", "G", "--save"}},
        {4, {"manifest-export", file}},
        {4, {"manifest-import", file, manifest, "--save"}},
        {1, {"map", file, "--type", "DATA TABLE", "--save"}},
        {0, {"map", plain, "--save"}},
        {0, {"map", plain, "--type", "CHILDS", "--save"}},
        {1, {"show", file}},
        {1, {"diff", file, file}},
        {4, {"manifest-import", file, manifest, "--dry-run"}},
        {4, {"explain", file, "--machine", "M1", "--tag", "A_01_P_01"}},
        {4, {"check", file}},
    };
    // Every command the table of levels gates below 5 is tried here, at the
    // table's level.
    for (const core::OperationLevel& row : core::OPERATION_LEVELS) {
        // One row may name several commands, parted by blanks, or none. Empty parts are skipped,
        // so a row without a batch command asks for no case.
        for (const QString& command :
             QString::fromLatin1(row.batch).split(' ', Qt::SkipEmptyParts)) {
            // Only the first argument is compared, so every case must begin with its command word;
            // --workspace is put in front later, when the case is run.
            const bool tried = std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) {
                return c.args.front() == command;
            });
            EXPECT_TRUE(row.level == 5 || tried) << command.toStdString() << " is not tried";
        }
    }
    for (const Case& c : cases) {
        const QString name = c.args.join(' ');
        // The limit of map depends on its options, so a lookup by the command word alone cannot
        // confirm it. Its cases are checked only by the two runs below.
        if (c.args.front() != "map") {
            EXPECT_EQ(core::levelOfBatchCommand(c.args.front().toStdString()), c.level)
                << name.toStdString();
        }
        // Emptied for each case, so that a file found after the refused run can only come from
        // that run.
        QDir(ws).removeRecursively();
        QDir().mkpath(ws);
        // For example, engine-export has the limit 2: it runs at level 3 and the message must ask
        // for level 2. The highest limit here is 4, so the level used never passes 5.
        const BatchRun refused = runAt(c.level + 1, QStringList{"--workspace", ws} + c.args);
        EXPECT_EQ(refused.code, app::kExitAccess) << name.toStdString();
        EXPECT_NE(
            refused.err.find(QStringLiteral("ACCESS LEVEL %1 REQUIRED").arg(c.level).toStdString()),
            std::string::npos)
            << name.toStdString() << refused.err;
        // The refusal has to come before any output: even a folder tree with files left by half a
        // run would be a failure.
        EXPECT_TRUE(snapshot(ws).isEmpty()) << name.toStdString() << " wrote files";

        // Nothing but the level has changed since the refused run. The diff case compares a file
        // with itself, so it too ends with kExitOk.
        const BatchRun allowed = runAt(c.level, QStringList{"--workspace", ws} + c.args);
        EXPECT_EQ(allowed.code, app::kExitOk) << name.toStdString() << allowed.err;
    }

    // A code that matches no level is refused before anything runs.
    writeAll(path("wrong.txt"), "no such code");
    // The last allowed case may have left files here, and the check below wants to see that the
    // refused run wrote none.
    QDir(ws).removeRecursively();
    const BatchRun wrong = run({"--workspace", ws, "--code-file", path("wrong.txt"), "save", file});
    EXPECT_EQ(wrong.code, app::kExitAccess);
    EXPECT_NE(wrong.err.find("ACCESS CODE NOT RECOGNISED"), std::string::npos) << wrong.err;
    EXPECT_TRUE(snapshot(ws).isEmpty());

    // The code given in the environment is gone once read.
    qputenv("CORVANE_ACCESS_CODE", "code of level 1");
    EXPECT_EQ(run({"--workspace", ws, "info", file}).code, app::kExitOk);
    // The run shares this process and its environment, so a variable removed by the command is
    // missing here as well.
    EXPECT_FALSE(qEnvironmentVariableIsSet("CORVANE_ACCESS_CODE"));
}

TEST_F(Batch, MessagesNameTheMalformedRecordAndShowControlsEscaped) {
    // The record of M1 ends after the component: three fields, with the tag that should be the
    // fourth missing.
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'GENERATOR', "
        "'G']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));

    const BatchRun map = runAt(1, {"--workspace", path("ws"), "map", file, "--type", "DATA TABLE"});
    // The message goes to the log with the whole record in it, so that a user can find the line in
    // the project.
    EXPECT_NE(map.out.find("MALFORMED RECORD ['MACHINES', 'M1', 'PUMP']: IT NEEDS 4 FIELDS"),
              std::string::npos)
        << map.out;

    // The machine name holds a control character and a terminal sequence that clears the screen.
    // The error message repeats the name, so both have to come out as readable escapes.
    const BatchRun named = run({"--workspace", path("ws"), "generate", file, "--generator", "G",
                                "--machine", QStringLiteral("M") + QChar(1) + "\x1b[2J"});
    EXPECT_EQ(named.code, app::kExitFailed);
    EXPECT_NE(named.err.find("NO MACHINE NAMED M\\x01\\x1b[2J"), std::string::npos) << named.err;
    // A raw escape character would be carried out by the terminal that shows the message, so none
    // may be left on the error stream.
    EXPECT_EQ(named.err.find('\x1b'), std::string::npos);
}

TEST_F(Batch, TimeoutAndInterruptCancelTheRunAndSaveNothing) {
    // Scripts that never end by themselves: a busy loop, a loop that
    // swallows every exception, and a long sleep.
    const char* scripts[] = {
        "while True:\n    pass",
        "while True:\n    try:\n        pass\n    except BaseException:\n        pass",
        "import time\ntime.sleep(60)",
    };
    const QString ws = path("ws");
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const QByteArray literal =
            "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
            "'FILE_NAME', 'Plant']], "
            "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP']], "
            "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}]], "
            "'DEFAULT DATA': [['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', " +
            core::writeLiteral(core::Value(QString::fromUtf8(script))) + "]]}";
        const QString file = path("in/Plant.cvp");
        writeAll(file, core::Generator::encodeBytes(literal));
        // A project saved for the script before must not be mistaken for one saved by this run.
        QDir(ws).removeRecursively();

        QElapsedTimer clock;
        clock.start();
        // --save is given on purpose: only a run that was asked to save can show that a cancel
        // prevents it.
        const BatchRun timed = runAt(1, {"--workspace", ws, "--timeout", "0.5", "map", file,
                                         "--type", "DATA TABLE", "--save"});
        EXPECT_EQ(timed.code, app::kExitTimeout) << timed.err << timed.out;
        // The timeout uses 500 of the 1500 ms. A cancel that waited for the script would take 60
        // seconds with the sleep and never end with the loops.
        EXPECT_LT(clock.elapsed(), 1500);
        // The cancel also leaves an error row in the log, so the log alone shows that the run is
        // not complete.
        EXPECT_NE(timed.out.find("<---ERROR--->Error Point at RUN CANCELLED"), std::string::npos)
            << timed.out;
        EXPECT_FALSE(QFile::exists(ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"));

        // Ctrl+C: SIGINT to the process while the script runs.
        std::thread interrupter([] {
            // A signal sent to the process may be delivered to any thread that does not block it.
            // This thread blocks it, which leaves the signal to the thread that runs the command.
            sigset_t interrupt;
            sigemptyset(&interrupt);
            sigaddset(&interrupt, SIGINT);
            pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
            // Gives the command time to open the project and reach the script. A SIGINT that came
            // before the command handles it would end the test program by its default action.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(getpid(), SIGINT);
        });
        // Restarted after the helper thread, so the limit below covers its wait of 500 ms and up
        // to a second for the run to stop.
        clock.restart();
        const BatchRun interrupted =
            runAt(1, {"--workspace", ws, "map", file, "--type", "DATA TABLE", "--save"});
        // Joined before the checks, so that no failure in them can leave the thread running when
        // its object is destroyed.
        interrupter.join();
        EXPECT_EQ(interrupted.code, app::kExitInterrupted) << interrupted.err;
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_FALSE(QFile::exists(ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"));
    }
    // The next command of the process runs as usual.
    const QString file = makeProject("After");
    EXPECT_EQ(run({"--workspace", ws, "save", file}).code, app::kExitOk);
}

TEST_F(Batch, ExplainPrintsTheStepsThatWroteEachValue) {
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'DATA', "
        "'SPEED'], ['ADD', 'DATA', 'LEVEL']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}]], "
        "'DEFAULT DATA': [['DEFAULT DATA', 'PUMP', 'TABLE', {'SPEED': '400', 'LEVEL': 'NA'}], "
        "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', '# levels\\naddScript(0, 9, PUMP, LEVEL, 3)']], "
        "'DATA EDITS': [['DATA EDITS', 'M1', 'PUMP', 'A_01_P_01', 'SPEED', '230']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));
    const QStringList args{"--workspace", path("ws"), "explain", file,
                           "--machine",   "M1",       "--tag",   "A_01_P_01"};
    const BatchRun all = runAt(1, args);
    EXPECT_EQ(all.code, app::kExitOk) << all.err;
    // Steps are listed in the order they wrote. LEVEL shows only the script step: the NA of the
    // table is not named as a source.
    EXPECT_EQ(all.out,
              "COMPONENT_ID = 0\n"
              "SUBSYSTEM_ID = 1\n"
              "SPEED = 230 \u00b7 DEFAULT TABLE: 400 \u00b7 then DATA EDIT\n"
              "LEVEL = 3 \u00b7 ALL SCRIPT 1, line 2: addScript(0, 9, PUMP, LEVEL, 3)\n");
    // The same run narrowed to one member must give exactly that line of the full output.
    const BatchRun one = runAt(1, args + QStringList{"--member", "LEVEL"});
    EXPECT_EQ(one.out, "LEVEL = 3 \u00b7 ALL SCRIPT 1, line 2: addScript(0, 9, PUMP, LEVEL, 3)\n");
    // Level 4 sees the steps, not the script texts it may not read.
    const BatchRun four = runAt(4, args);
    EXPECT_EQ(four.code, app::kExitOk) << four.err;
    // The final values 230 and 3 stay visible at level 4. What goes is the text after the step's
    // name: the table's 400 here and the addScript call below.
    EXPECT_NE(four.out.find("SPEED = 230 \u00b7 DEFAULT TABLE \u00b7 then DATA EDIT\n"),
              std::string::npos)
        << four.out;
    EXPECT_NE(four.out.find("LEVEL = 3 \u00b7 ALL SCRIPT 1, line 2\n"), std::string::npos)
        << four.out;
    // The project has no atto with this tag, so there is nothing to explain and the command fails
    // instead of printing an empty answer.
    EXPECT_EQ(runAt(1, {"--workspace", path("ws"), "explain", file, "--machine", "M1", "--tag",
                        "B_01_P_01"})
                  .code,
              app::kExitFailed);
    // Without a code the run is at level 5, one above the limit of 4 for explain.
    EXPECT_EQ(run(args).code, app::kExitAccess);
}

namespace {

// A small project in plain line form; each diff case changes one thing in it.
const char* const kBaseLines =
    "['CONFIGURATION', 'COMPATIBILITY', 'V03']\n"
    "['CONFIGURATION', 'FILE_NAME', 'Plant']\n"
    "['ADD', 'MACHINE', 'M1']\n"
    "['ADD', 'COMPONENT', 'PUMP']\n"
    "['ADD', 'DATA', 'POWER']\n"
    "['ADD', 'SETTINGS', 'VOLTAGE']\n"
    "['ADD', 'GENERATOR', 'G']\n"
    "['MACHINES', 'M1', 'PUMP', 'A_01_PMPA_01', {'TEXT': 'A-01 PMPA-01', 'X': 80, 'Y': 100}]\n"
    "['MACHINE SETTINGS', 'M1', 'VOLTAGE', '400']\n"
    "['DATA EDITS', 'M1', 'PUMP', 'A_01_PMPA_01', 'POWER', '5.5']\n"
    "['DEFAULT DATA', 'PUMP', 'TABLE', {'POWER': '1.5'}]\n"
    "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'a = 1\\nb = 2\\nc = 3']\n"
    "['CONFIG GENERATORS', 'G', 'MACHINE']\n"
    "['GENESCRIPTS', 'G', 'PUMP', 'line 1\\nline 2\\nline 3']\n";

}  // namespace

// Each case changes one piece of the base text, writes the result as a second file and compares
// the whole output of diff, so an extra line fails as surely as a missing one.
TEST_F(Batch, DiffReportsEachKindOfChangeByMeaning) {
    const QString base = path("diff/base.cvp");
    writeAll(base, kBaseLines);
    const struct {
        const char* name;
        const char* from;  // a piece of the base text; empty: add `to` at the end
        const char* to;
        const char* expected;
    } cases[] = {
        {"atto moved", "'X': 80", "'X': 120",
         "ATTOS\n  > ATTO M1 A_01_PMPA_01 moved: [80, 100] -> [120, 100]\n"},
        {"atto text", "'TEXT': 'A-01 PMPA-01'", "'TEXT': 'Feed'",
         "ATTOS\n  ~ ATTO M1 A_01_PMPA_01 TEXT: 'A-01 PMPA-01' -> 'Feed'\n"},
        {"atto removed",
         "['MACHINES', 'M1', 'PUMP', 'A_01_PMPA_01', {'TEXT': 'A-01 PMPA-01', 'X': 80, 'Y': "
         "100}]\n",
         "", "ATTOS\n  - ATTO M1 A_01_PMPA_01: 'PUMP'\n"},
        {"machine added with an atto", "",
         "['ADD', 'MACHINE', 'M2']\n['MACHINES', 'M2', 'PUMP', 'A_01_PMPA_01', {}]\n",
         "DEFINITIONS\n  + MACHINE M2\nATTOS\n  + ATTO M2 A_01_PMPA_01: 'PUMP'\n"},
        {"member removed", "['ADD', 'DATA', 'POWER']\n", "", "DEFINITIONS\n  - DATA POWER\n"},
        {"generator type", "'G', 'MACHINE'", "'G', 'PROJECT'",
         "DEFINITIONS\n  ~ GENERATOR TYPE G: 'MACHINE' -> 'PROJECT'\n"},
        {"setting changed", "'VOLTAGE', '400'", "'VOLTAGE', '230'",
         "SETTINGS\n  ~ SETTING M1 VOLTAGE: '400' -> '230'\n"},
        {"data edit changed", "'POWER', '5.5'", "'POWER', '7.5'",
         "DATA EDITS\n  ~ DATA EDIT M1 A_01_PMPA_01 POWER: '5.5' -> '7.5'\n"},
        {"table expression", "{'POWER': '1.5'}", "{'POWER': '2.2'}",
         "TABLES\n  ~ TABLE PUMP POWER: '1.5' -> '2.2'\n"},
        {"genescript line", "line 2", "line two",
         "SCRIPTS\n  ~ GENESCRIPT G PUMP\n      @@ -1,3 +1,3 @@\n       line 1\n      -line 2\n"
         "      +line two\n       line 3\n"},
        {"ALL script line added", "c = 3'", "c = 3\\nd = 4'",
         "SCRIPTS\n  ~ ALL SCRIPT\n      @@ -1,3 +1,4 @@\n       a = 1\n       b = 2\n"
         "       c = 3\n      +d = 4\n"},
        {"library added", "", "['LIBRARY', 'G', 'LIBRARY_API', 'x = 1']\n",
         "SCRIPTS\n  + LIBRARY G LIBRARY_API\n      @@ -0,0 +1 @@\n      +x = 1\n"},
    };
    for (const auto& c : cases) {
        QByteArray text = kBaseLines;
        // An empty `from` appends `to` as new records. Otherwise the piece must occur in the base,
        // or the two files would be equal and the case would test nothing.
        if (*c.from) {
            ASSERT_TRUE(text.contains(c.from)) << c.name;
            text.replace(c.from, c.to);
        } else {
            text += c.to;
        }
        // The file takes the name of its case. The JSON check below reads "setting changed.cvp",
        // so renaming that case means changing the path there too.
        const QString changed = path(QStringLiteral("diff/%1.cvp").arg(c.name));
        writeAll(changed, text);
        const BatchRun r = runAt(1, {"diff", base, changed});
        EXPECT_EQ(r.code, app::kExitDiffers) << c.name << r.err;
        // Scripts are shown as hunks with line counts: one line added to a script of three gives
        // @@ -1,3 +1,4 @@, and a new library of one line gives @@ -0,0 +1 @@.
        EXPECT_EQ(r.out, c.expected) << c.name;
        // The other way round, what was added is removed.
        const BatchRun back = runAt(1, {"diff", changed, base});
        EXPECT_EQ(back.code, app::kExitDiffers) << c.name;
    }

    // The same project in another record order is the same project.
    QList<QByteArray> lines = QByteArray(kBaseLines).trimmed().split('\n');
    // The base was trimmed before the split. Its last line break would otherwise give an empty
    // last line, which the reversal would put first.
    std::reverse(lines.begin(), lines.end());
    writeAll(path("diff/reversed.cvp"), lines.join('\n') + '\n');
    const BatchRun same = runAt(1, {"diff", base, path("diff/reversed.cvp")});
    EXPECT_EQ(same.code, app::kExitOk) << same.err;
    // Equal projects print nothing at all, so the output alone can tell a script whether there are
    // changes.
    EXPECT_EQ(same.out, "");

    // Uses a file written by the loop above. The text is compared exactly, with its indentation
    // and the order of the keys; the old and new values are given as literals, with their quotes.
    const BatchRun json =
        runAt(1, {"diff", base, path("diff/setting changed.cvp"), "--format", "json"});
    EXPECT_EQ(json.code, app::kExitDiffers);
    EXPECT_EQ(json.out,
              "{\n    \"changes\": [\n        {\n            \"change\": \"changed\",\n"
              "            \"key\": [\n                \"M1\",\n                \"VOLTAGE\"\n"
              "            ],\n            \"kind\": \"SETTING\",\n"
              "            \"new\": \"'230'\",\n            \"old\": \"'400'\",\n"
              "            \"section\": \"SETTINGS\"\n        }\n    ],\n"
              "    \"equal\": false\n}\n");

    // Trouble is status 2, as with diff.
    writeAll(path("diff/garbage.cvp"), "garbage");
    // A missing file, an unreadable one and an unknown format share kExitDiffTrouble. Even the
    // wrong option value is not kExitUsage here, so a caller needs only three outcomes: equal,
    // different, trouble.
    for (const QStringList& args : {QStringList{"diff", base, path("diff/none.cvp")},
                                    QStringList{"diff", base, path("diff/garbage.cvp")},
                                    QStringList{"diff", base, base, "--format", "xml"}}) {
        const BatchRun r = runAt(1, args);
        EXPECT_EQ(r.code, app::kExitDiffTrouble) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(Batch, ShowAndDiffReadEncodedFilesAndTheirPlainCopiesAlike) {
    // The library text holds a line break, double quotes and a letter outside ASCII, the places
    // where an encoded file and its plain copy could come to differ.
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'GENERATOR', "
        "'G']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {'X': 1}]], "
        "'LIBRARY': [['LIBRARY', 'G', 'LIBRARY_API', 'x = 1\\ny = \"é\"']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));
    const QString ws = path("ws");
    // At level 1 the save and both exports write a plain copy with DUMMY in its name beside each
    // encoded file; the pairs below rely on this.
    ASSERT_EQ(runAt(1, {"--workspace", ws, "save", file}).code, app::kExitOk);
    ASSERT_EQ(runAt(1, {"--workspace", ws, "engine-export", file}).code, app::kExitOk);
    ASSERT_EQ(runAt(1, {"--workspace", ws, "generator-export", file, "G"}).code, app::kExitOk);
    const QString folder = ws + "/CORVANE/PROJECTS/Plant/";
    const QString generators = ws + "/CORVANE/LIBRARIES/G/";
    // The saved project must stay the first pair: the checks after the loop use pairs[0] for it.
    const struct {
        QString encoded;
        QString plain;
    } pairs[] = {
        {folder + "Plant_PROJECT.cvp", folder + "Plant_DUMMY.cvp"},
        {folder + "Plant_ENGINE_V03.cve", folder + "Plant_ENGINE_V03_DUMMY.cve"},
        {generators + "GENERATOR_V03_G.cvg", generators + "GENERATOR_V03_G_DUMMY.cvg"},
    };
    for (const auto& p : pairs) {
        ASSERT_TRUE(QFile::exists(p.plain)) << p.plain.toStdString();
        // The bytes of the plain copy are the measure for both forms: show must print them
        // unchanged, whichever of the two files it is given.
        const std::string plain = readAll(p.plain).toStdString();
        for (const QString& f : {p.encoded, p.plain}) {
            const BatchRun shown = runAt(1, {"show", f});
            EXPECT_EQ(shown.code, app::kExitOk) << shown.err;
            EXPECT_EQ(shown.out, plain) << f.toStdString();
        }
        // As git's textconv runs it: the plain form and nothing else.
        const BatchRun quiet = runAt(1, {"--quiet", "show", p.encoded});
        EXPECT_EQ(quiet.out, plain);
        // With --quiet a successful run leaves the error stream empty, status line included.
        EXPECT_EQ(quiet.err, "");
        // The two files differ in every byte but hold the same records, and diff compares the
        // records.
        const BatchRun d = runAt(1, {"diff", p.encoded, p.plain});
        EXPECT_EQ(d.code, app::kExitOk) << d.out << d.err;
        EXPECT_EQ(d.out, "");
    }
    // The file as given and the one saved from it differ only by the record
    // a save adds.
    const BatchRun saved = runAt(1, {"diff", file, pairs[0].encoded});
    EXPECT_EQ(saved.code, app::kExitDiffers);
    EXPECT_EQ(saved.out, "OTHER RECORDS\n  + CONFIGURATION FILE_TYPE: 'FILE_TYPE_PROJECT'\n");

    // An encoded file needs this installation's key.
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    const BatchRun otherKey = runAt(1, {"show", pairs[0].encoded});
    EXPECT_EQ(otherKey.code, app::kExitFailed);
    EXPECT_NE(otherKey.err.find("FILE NOT READABLE"), std::string::npos) << otherKey.err;

    // --quiet keeps the status line's reason for a failure.
    writeAll(path("bad.cvp"), "garbage");
    // A failure is the exception to --quiet: its reason is still printed, or the caller would have
    // only the exit code.
    const BatchRun quietFailure = run({"--quiet", "save", path("bad.cvp")});
    EXPECT_EQ(quietFailure.code, app::kExitFailed);
    EXPECT_NE(quietFailure.err.find("Error opening project"), std::string::npos);
}

TEST_F(Batch, ManifestDryRunPrintsTheChangeSetAndChangesNothing) {
    // The part both projects share. It is left open after the last comma, so each project adds its
    // MACHINES and the closing brace. Both are named Plant, so both save into the same project
    // folder whatever their files are called.
    const QByteArray head =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'DATA', "
        "'SPEED'], ['ADD', 'SETTINGS', 'VOLTAGE']], "
        "'VISUALIZATION': [['VISUALIZATION', 'PUMP', {'TEXT': 'SAMPLE', 'NICKNAME': 'P'}]], "
        "'MACHINE SETTINGS': [['MACHINE SETTINGS', 'M1', 'VOLTAGE', '400']], "
        "'DEFAULT DATA': [['DEFAULT DATA', 'PUMP', 'TABLE', {'SPEED': '1500'}]], ";
    const QString ws = path("ws");
    // The workbook comes from a project with two attos...
    const QString two = ws + "/in/Two.cvp";
    writeAll(two, core::Generator::encodeBytes(
                      head + "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {'X': 1}], "
                             "['MACHINES', 'M1', 'PUMP', 'A_01_P_02', {'X': 2}]]}"));
    // The export writes the workbook from Two.cvp, so it lists both attos, each with the SPEED of
    // 1500 that the component table gives.
    ASSERT_EQ(runAt(4, {"--workspace", ws, "manifest-export", two}).code, app::kExitOk);
    const QString manifest = ws + "/CORVANE/PROJECTS/Plant/Plant_MANIFEST.xlsx";
    ASSERT_TRUE(QFile::exists(manifest));
    // ...and goes into one with the first of them only.
    const QString one = ws + "/in/One.cvp";
    writeAll(one, core::Generator::encodeBytes(
                      head + "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {'X': 1}]]}"));

    // Taken once both inputs and the workbook are in place. They lie in the same workspace, so the
    // comparison below also notices a dry run that changes one of them.
    const QMap<QString, QByteArray> files = snapshot(ws);
    const BatchRun dry =
        runAt(4, {"--workspace", ws, "manifest-import", one, manifest, "--dry-run"});
    EXPECT_EQ(dry.code, app::kExitOk) << dry.err;
    // The atto One has keeps the value its mapping gives: the cell only
    // pins it. The other atto comes with its value.
    EXPECT_EQ(dry.out,
              "ATTOS\n"
              "  + ATTO M1 A_01_P_02: 'PUMP'\n"
              "DATA EDITS\n"
              "  + DATA VALUE M1 A_01_P_02 SPEED: '1500'\n"
              "1 VALUES PINNED AS DATA EDITS, UNCHANGED\n");
    // Both rows of the workbook count as valid, the new atto too; a tag need not exist in the
    // project yet to be accepted.
    EXPECT_NE(dry.err.find("2 Valid tags, 0 Invalid tags"), std::string::npos) << dry.err;
    EXPECT_EQ(dry.err.find("MANIFEST IMPORTED"), std::string::npos) << dry.err;
    // Neither a new file nor a changed one is allowed, although the run has worked out the full
    // set of changes.
    EXPECT_EQ(snapshot(ws), files);
    // --pinned adds the pinned values themselves below their count. The rest of the output must
    // stay as it was, so the expected text is built from dry.out.
    const BatchRun pinned =
        runAt(4, {"--workspace", ws, "manifest-import", one, manifest, "--dry-run", "--pinned"});
    EXPECT_EQ(pinned.code, app::kExitOk) << pinned.err;
    EXPECT_EQ(pinned.out, dry.out + "  = DATA VALUE M1 A_01_P_01 SPEED: '1500'\n");

    // The import then stores the changes and the pinned values.
    const QString before = path("before");
    // One.cvp is saved without the import into a workspace of its own. A save adds a record, so
    // comparing with a saved copy leaves only the import's changes in the diff.
    ASSERT_EQ(runAt(4, {"--workspace", before, "save", one}).code, app::kExitOk);
    const BatchRun imported =
        runAt(4, {"--workspace", ws, "manifest-import", one, manifest, "--save"});
    ASSERT_EQ(imported.code, app::kExitOk) << imported.err;
    const BatchRun stored = runAt(1, {"diff", before + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp",
                                      ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"});
    EXPECT_EQ(stored.code, app::kExitDiffers) << stored.err;
    // The dry run counted one new value and one pinned value. Both are stored as data edits, so
    // the diff shows two: one for A_01_P_01, which kept its 1500, and one for the new atto.
    EXPECT_EQ(stored.out,
              "ATTOS\n"
              "  + ATTO M1 A_01_P_02: 'PUMP'\n"
              "DATA EDITS\n"
              "  + DATA EDIT M1 A_01_P_01 SPEED: '1500'\n"
              "  + DATA EDIT M1 A_01_P_02 SPEED: '1500'\n");

    const BatchRun json = runAt(
        4, {"--workspace", ws, "manifest-import", one, manifest, "--dry-run", "--format", "json"});
    EXPECT_EQ(json.code, app::kExitOk);
    EXPECT_NE(json.out.find("\"equal\": false"), std::string::npos) << json.out;
    // The pinned value is counted apart from the changes, as in the text form, where it has a line
    // of its own.
    EXPECT_NE(json.out.find("\"pinned_unchanged\": 1"), std::string::npos) << json.out;
    // --dry-run and --save exclude each other, while --format and --pinned only make sense with
    // --dry-run. All three calls are refused as wrong usage.
    EXPECT_EQ(runAt(4, {"manifest-import", one, manifest, "--dry-run", "--save"}).code,
              app::kExitUsage);
    EXPECT_EQ(runAt(4, {"manifest-import", one, manifest, "--format", "json"}).code,
              app::kExitUsage);
    EXPECT_EQ(runAt(4, {"manifest-import", one, manifest, "--pinned"}).code, app::kExitUsage);
}

namespace {

// A record file as its JSON object.
QJsonObject recordOf(const QByteArray& bytes) {
    // Text that is not JSON gives an empty object, so a broken record shows up as missing values
    // in the checks and not as a crash.
    return QJsonDocument::fromJson(bytes).object();
}

// path -> sha256 of a record's files, leaving out the dated archive copies.
QMap<QString, QString> recordedFiles(const QJsonObject& record) {
    // The map is ordered by path, so two records compare equal even if they list their files in
    // another order.
    QMap<QString, QString> files;
    for (const QJsonValue& f : record["files"].toArray()) {
        // The names of archive copies carry the time of the run, so the same work done twice would
        // not give the same paths.
        if (!f["path"].toString().contains("/ARCHIVE/"))
            files.insert(f["path"].toString(), f["sha256"].toString());
    }
    return files;
}

}  // namespace

TEST_F(Batch, ShardsSplitTheMachinesAndRecordsOfShardsVerifyTheCombinedTree) {
    // M1 has three attos, M3 two, M2 one: split over two jobs, M1 goes alone.
    const QByteArray literal =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
        "'FILE_NAME', 'Plant']], "
        "'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'MACHINE', 'M2'], ['ADD', 'MACHINE', 'M3'], "
        "['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'GENERATOR', 'G'], ['ADD', 'GENERATOR', 'PG']], "
        "'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}], "
        "['MACHINES', 'M1', 'PUMP', 'A_01_P_02', {}], ['MACHINES', 'M1', 'PUMP', 'A_01_P_03', {}], "
        "['MACHINES', 'M2', 'PUMP', 'A_01_P_01', {}], "
        "['MACHINES', 'M3', 'PUMP', 'A_01_P_01', {}], ['MACHINES', 'M3', 'PUMP', 'A_01_P_02', "
        "{}]], "
        "'CONFIG GENERATORS': [['CONFIG GENERATORS', 'PG', 'PROJECT']], "
        "'GENESCRIPTS': [['GENESCRIPTS', 'G', 'PUMP', 'import os\\nopen(os.path.join("
        "Script.FOLDER_PATH_OUTPUTS, tag_name + \".txt\"), \"w\").write(machine_name + "
        "tag_name)'], "
        "['GENESCRIPTS', 'PG', 'PUMP', 'import os\\nopen(os.path.join("
        "Script.FOLDER_PATH_OUTPUTS, \"all.txt\"), \"a\").write(tag_name)']]}";
    const QString file = path("in/Plant.cvp");
    writeAll(file, core::Generator::encodeBytes(literal));

    const BatchRun plan = run({"plan", file, "--shards", "2"});
    ASSERT_EQ(plan.code, app::kExitOk) << plan.err;
    // Six attos over two shards make three each: M1 with its three alone, M2 and M3 with 1 + 2.
    // Inside a shard the machines are listed by name.
    EXPECT_EQ(plan.out,
              "SHARD 1/2: 1 MACHINES, 3 ATTOS\n  M1\nSHARD 2/2: 2 MACHINES, 3 ATTOS\n  M2\n  M3\n");
    // With as many shards as machines each gets one. The largest comes first, so shard 1 has the
    // three attos of M1 and shard 3 has M2 with its single one.
    const BatchRun planJson = run({"plan", file, "--shards", "3", "--format", "json"});
    ASSERT_EQ(planJson.code, app::kExitOk) << planJson.err;
    const QJsonArray jobs = recordOf(QByteArray::fromStdString(planJson.out))["shards"].toArray();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[2]["shard"].toString(), "3/3");
    EXPECT_EQ(jobs[2]["machines"].toArray(), QJsonArray{"M2"});
    EXPECT_EQ(jobs[0]["attos"].toInt(), 3);

    // One job, and the two shards into a workspace of their own.
    const QString one = path("one"), sharded = path("sharded");
    // --strict turns a script error into another exit code, so the ASSERT below stops the test
    // before incomplete trees are compared.
    const BatchRun whole = run({"--workspace", one, "--strict", "generate", file, "--generator",
                                "G", "--record", path("one.json")});
    ASSERT_EQ(whole.code, app::kExitOk) << whole.err << whole.out;
    QStringList shardRecords;
    for (const QString shard : {"1/2", "2/2"}) {
        // The slash of 1/2 would name a folder in the path, so the record file is called
        // shard1-2.json.
        shardRecords.push_back(path("shard" + QString(shard).replace('/', '-') + ".json"));
        const BatchRun part =
            run({"--workspace", sharded, "--strict", "generate", file, "--generator", "G",
                 "--shard", shard, "--record", shardRecords.back()});
        ASSERT_EQ(part.code, app::kExitOk) << part.err << part.out;
        // One comparison serves both shards: M1 must be missing from the log of 2/2 and present in
        // the log of 1/2.
        EXPECT_EQ(part.out.find("MACHINE: M1") == std::string::npos, shard == "2/2") << part.out;
    }
    // Starts with a slash so that it can follow a workspace path. The verify checks below drop the
    // slash with mid(1), since records name their files relative to the workspace.
    const QString out = "/CORVANE/GENERATED FILES/Plant/GENERATED FILES MACHINE/";
    EXPECT_EQ(readAll(sharded + out + "M3/G/A_01_P_02.txt"), "M3A_01_P_02");
    // The files of a workspace keyed by their path without the workspace, so that two workspaces
    // can be compared. Archive copies are left out because of their dated names.
    auto outputs = [&](const QString& ws) {
        QMap<QString, QByteArray> files;
        const auto all = snapshot(ws + "/CORVANE");
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (!it.key().contains("/ARCHIVE/"))
                files.insert(QString(it.key()).remove(0, ws.size()), it.value());
        }
        return files;
    };
    // Covers the whole CORVANE folder, so files both shards write must also end up the same as
    // after a single run.
    EXPECT_EQ(outputs(one), outputs(sharded));

    // The records of the shards combine into the record of the whole run.
    const QJsonObject whole_record = recordOf(readAll(path("one.json")));
    const QJsonObject first = recordOf(readAll(shardRecords[0]));
    const QJsonObject second = recordOf(readAll(shardRecords[1]));
    QMap<QString, QString> combined = recordedFiles(first);
    // A path named by both shards becomes one entry. The comparison with the whole run, which
    // names it once, depends on that.
    combined.insert(recordedFiles(second));
    EXPECT_EQ(recordedFiles(whole_record), combined);
    EXPECT_TRUE(recordedFiles(whole_record)
                    .contains("CORVANE/GENERATED FILES/Plant/GENERATED FILES MACHINE/M2/G/"
                              "A_01_P_01.txt"));
    EXPECT_EQ(whole_record["program"].toString(), "CORVANE V.03.08");
    // A SHA-256 value has 32 bytes, which make 64 hexadecimal digits.
    EXPECT_EQ(whole_record["project"]["sha256"].toString().size(), 64);
    // Every job must record the same project and, below, the same generator; this is what shows
    // that the records belong together.
    EXPECT_EQ(whole_record["project"]["sha256"], first["project"]["sha256"]);
    EXPECT_EQ(whole_record["generators"][0]["name"].toString(), "G");
    EXPECT_EQ(whole_record["generators"][0]["sha256"], second["generators"][0]["sha256"]);
    EXPECT_EQ(second["shard"].toString(), "2/2");
    EXPECT_EQ(second["machines"].toArray(), (QJsonArray{"M2", "M3"}));

    // Here --workspace follows the records, while the run below puts it before the command; both
    // places must work.
    const BatchRun verified =
        run({"verify", shardRecords[0], shardRecords[1], "--workspace", sharded});
    EXPECT_EQ(verified.code, app::kExitOk) << verified.out << verified.err;
    // The count adds up both lists, archive copies included, and a path in both records counts
    // twice. That is why it is not compared with the size of `combined`.
    EXPECT_EQ(verified.out, "FILES VERIFIED: " +
                                std::to_string(first["files"].toArray().size() +
                                               second["files"].toArray().size()) +
                                "\n");

    // A changed file and a deleted one are named; a record that cannot be
    // read is trouble.
    writeAll(sharded + out + "M1/G/A_01_P_02.txt", "M1A_01_P_0X");
    QFile::remove(sharded + out + "M3/G/A_01_P_01.txt");
    const BatchRun differs =
        run({"--workspace", sharded, "verify", shardRecords[0], shardRecords[1]});
    EXPECT_EQ(differs.code, app::kExitDiffers);
    // Both troubles are reported in one run, each with its own word, so verify must go on after
    // the first difference.
    EXPECT_EQ(differs.out, "DIFFERENT: " + out.mid(1).toStdString() +
                               "M1/G/A_01_P_02.txt\nMISSING: " + out.mid(1).toStdString() +
                               "M3/G/A_01_P_01.txt\n");
    // A well-formed record whose path leads out of the workspace. It must be refused as a bad
    // record, not reported as a missing or different file.
    writeAll(path("bad.json"),
             "{\"files\": [{\"path\": \"../x\", \"size\": 1, \"sha256\": \"\"}]}");
    for (const QString& bad : {path("bad.json"), path("none.json"), file}) {
        // The first record is valid, so the trouble has to be put down to the second. The message
        // must name that file.
        const BatchRun trouble = run({"verify", shardRecords[0], bad});
        EXPECT_EQ(trouble.code, app::kExitDiffTrouble) << bad.toStdString();
        EXPECT_NE(trouble.err.find(bad.toStdString()), std::string::npos) << trouble.err;
    }

    // The project generation records its file too.
    const BatchRun project = run({"--workspace", one, "generate-project", file, "--generator", "PG",
                                  "--record", path("project.json")});
    ASSERT_EQ(project.code, app::kExitOk) << project.err;
    EXPECT_TRUE(recordedFiles(recordOf(readAll(path("project.json"))))
                    .contains("CORVANE/GENERATED FILES/Plant/GENERATED FILES PROJECT/PG/all.txt"));
    // Only what this run wrote: its file and PG's library files; the
    // machines' files were there before.
    for (const QJsonValue& f : recordOf(readAll(path("project.json")))["files"].toArray()) {
        const QString written = f["path"].toString();
        // The workspace `one` already held the machines' files of G. A record that listed whatever
        // it found there would fail this check.
        EXPECT_TRUE(written.endsWith("/PG/all.txt") || written.startsWith("CORVANE/LIBRARIES/PG/"))
            << written.toStdString();
    }
    // Both records hold for the same workspace, so the project generation has left the files of
    // the earlier machine run as they were.
    EXPECT_EQ(run({"verify", path("project.json"), path("one.json"), "--workspace", one}).code,
              app::kExitOk);

    // map takes the same split.
    const BatchRun mapped =
        runAt(1, {"--workspace", one, "map", file, "--type", "DATA TABLE", "--shard", "2/2"});
    EXPECT_EQ(mapped.code, app::kExitOk) << mapped.err;
    // Shard 2/2 again means M2 and M3, as in the plan, so M1 must not be mapped.
    EXPECT_EQ(mapped.out.find("MACHINE M1"), std::string::npos) << mapped.out;
    EXPECT_NE(mapped.out.find("MACHINE M3"), std::string::npos) << mapped.out;
}

TEST_F(Batch, ShardAndShardsUsageErrorsNameTheOption) {
    const QString file = makeProject("Plant");
    // A shard is written K/N with K from 1 to N, so 3/2, 0/2 and 2/1 are out of range, and a/b and
    // 1 are not of that form. --jobs takes whole numbers and refuses -1; --shards must be given
    // and be at least 1.
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {{"generate", file, "--generator", "ALL", "--shard", "3/2"}, "--shard"},
        {{"generate", file, "--generator", "ALL", "--shard", "0/2"}, "--shard"},
        {{"generate", file, "--generator", "ALL", "--shard", "a/b"}, "--shard"},
        {{"generate", file, "--generator", "ALL", "--shard", "1"}, "--shard"},
        {{"map", file, "--shard", "2/1"}, "--shard"},
        {{"generate", file, "--generator", "ALL", "--jobs", "-1"}, "--jobs"},
        {{"generate", file, "--generator", "ALL", "--jobs", "two"}, "--jobs"},
        {{"map", file, "--jobs", "1.5"}, "--jobs"},
        {{"plan", file, "--shards", "0"}, "--shards"},
        {{"plan", file, "--shards", "x"}, "--shards"},
        {{"plan", file}, "--shards"},
        {{"generate", file, "--generator", "ALL", "--record", "a.json", "--record", "b.json"},
         "--record"},
        {{"generate-project", file, "--generator", "G", "--record"}, "--record"},
        {{"verify"}, "verify RECORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const BatchRun r = run(c.args);
        EXPECT_EQ(r.code, app::kExitUsage);
        // The exit code is the same for every case, so the option's name in the message is what
        // tells the user which argument to correct.
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

// Opening a FIFO for reading waits until someone writes to it, and /dev/zero never ends. A command
// that did not look at the kind of file first would hang this test instead of failing it.
TEST_F(Batch, WhatIsNotAPlainFileIsRefusedNotWaitedFor) {
    const QString project = makeProject("Plant");
    const QString fifo = path("pipe.cvp");
    // ASSERT, because without the FIFO the cases would meet a missing file and get another
    // message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(path("folder.cvp"));
    const struct {
        // The level is the limit of the command in each case, so the refusal is about the file and
        // not about access.
        int level;
        QStringList args;
        std::string says;
    } cases[] = {
        {1, {"show", fifo}, "NOT A FILE: " + fifo.toStdString() + " is a FIFO"},
        {1, {"show", "/dev/zero"}, "NOT A FILE: /dev/zero is a device"},
        {1, {"show", path("folder.cvp")}, "is a folder"},
        {1, {"diff", project, fifo}, "is a FIFO"},
        {5, {"verify", fifo}, "NOT A FILE: " + fifo.toStdString() + " is a FIFO"},
        {5, {"save", fifo}, "NOT A FILE: " + fifo.toStdString() + " is a FIFO"},
        {2, {"engine-import", project, fifo}, "is a FIFO"},
        {2, {"generator-import", project, "/dev/zero"}, "is a device"},
        {4, {"manifest-import", project, fifo}, "it is a FIFO"},
    };
    for (const auto& c : cases) {
        const BatchRun r = runAt(c.level, QStringList{"--workspace", path("ws")} + c.args);
        // The commands use different exit codes for trouble, so only success is ruled out here;
        // the message shows that the reason is the right one.
        EXPECT_NE(r.code, app::kExitOk) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}
