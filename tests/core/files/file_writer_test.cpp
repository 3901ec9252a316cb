/*
 * Covers writing generated files into the workspace folder CORVANE and reading texts back.
 * generateFile takes folder names, a base name, an extension and the content, writes a stamped
 * copy under ARCHIVE and the file itself, and reports the path as a status message. Names are
 * tested before a folder is made, and a failed archive copy leaves the earlier file as it was.
 * workspacePath works out a path without touching the disk, while getPathString also makes the
 * folders.
 */
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/store/command_error.h"
#include "support/core_fixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

using core::CommandError;
using core::Generator;

using FileWriter = CoreFixture;

TEST_F(FileWriter, WritesArchiveCopyAndFileAndReportsThePath) {
    Generator::generateFile({"PROJECTS", "P1"}, "P1_PROJECT", ".cvp", QStringLiteral("one"));
    const QString folder = path("CORVANE/PROJECTS/P1/");
    EXPECT_EQ(readAll(folder + "P1_PROJECT.cvp"), "one");
    const QStringList archived = QDir(folder + "ARCHIVE").entryList(QDir::Files);
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(R"(^P1_PROJECT_\d{8}_\d{4}\.cvp$)").match(archived[0]).hasMatch())
        << archived[0].toStdString();
    EXPECT_EQ(lastStatus(), "FILE GENERATED:  > CORVANE > PROJECTS > P1 > P1_PROJECT.cvp");

    // A second write keeps the first write's archive copy: within the same
    // minute the second copy's name gets "_2" after the stamp.
    Generator::generateFile({"PROJECTS", "P1"}, "P1_PROJECT", ".cvp", QStringLiteral("two"));
    EXPECT_EQ(readAll(folder + "P1_PROJECT.cvp"), "two");
    const QStringList again = QDir(folder + "ARCHIVE").entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(again.size(), 2);
    // Read under the name noted after the first write, so an overwritten copy would show as "two".
    EXPECT_EQ(readAll(folder + "ARCHIVE/" + archived[0]), "one");
    if (again[0] == archived[0]) {  // the minute did not turn between the writes
        EXPECT_EQ(again[1], QString(archived[0]).replace(".cvp", "_2.cvp"));
    }
}

// The workspace is made by the first file written into it, and the message
// of that write says so once; looking up a path makes nothing.
TEST_F(FileWriter, TheFirstFileMakesTheWorkspaceAndSaysSo) {
    ASSERT_TRUE(QDir(path("CORVANE")).removeRecursively());
    EXPECT_EQ(Generator::workspacePath({"CONFIGURATION"}),
              QDir(path("CORVANE/CONFIGURATION")).absolutePath() + "/");
    EXPECT_FALSE(QFileInfo::exists(path("CORVANE")));
    Generator::generateFile({"PROJECTS", "P1"}, "P1_PROJECT", ".cvp", QStringLiteral("one"));
    const QString made = "\nWORKSPACE CREATED: " + QDir::toNativeSeparators(path("CORVANE"));
    EXPECT_TRUE(lastStatus().startsWith("FILE GENERATED:  > CORVANE > PROJECTS > P1 > "))
        << lastStatus().toStdString();
    EXPECT_TRUE(lastStatus().endsWith(made)) << lastStatus().toStdString();
    // Told until the command ends; the next command's messages are its own.
    core::FrameLogs::clearStatusNotes();
    Generator::generateFile({"PROJECTS", "P2"}, "P2_PROJECT", ".cvp", QStringLiteral("two"));
    EXPECT_EQ(lastStatus(), "FILE GENERATED:  > CORVANE > PROJECTS > P2 > P2_PROJECT.cvp");
}

TEST_F(FileWriter, PathStringCreatesFoldersAndEndsWithSlash) {
    EXPECT_EQ(Generator::getPathString({}), QDir(path("CORVANE")).absolutePath() + "/");
    const QString deep = Generator::getPathString({"DEBUG", "Line A", "", "G"});
    EXPECT_EQ(deep, QDir(path("CORVANE/DEBUG/Line A/G")).absolutePath() + "/");
    EXPECT_TRUE(QDir(deep).exists());
    // The empty name is skipped in the path on disk but keeps its place in the message, as the two
    // separators in a row show.
    EXPECT_EQ(Generator::LAST_PATH, "FILE GENERATED:  > CORVANE > DEBUG > Line A >  > G");
}

TEST_F(FileWriter, RefusesNamesThatAreNotOnePathComponent) {
    ASSERT_TRUE(QDir(path("CORVANE")).removeRecursively());
    // The backslash is refused even where the file system would take it as an ordinary character,
    // and a null character would end the name early in system calls.
    const QString bad[] = {"..\\x", "../x", "a/b", ".", "..", QString("a") + QChar(0) + "b"};
    for (const QString& name : bad) {
        // Each name is tried as a folder to create, as the folder of a file and as the base name
        // of a file.
        EXPECT_THROW(Generator::getPathString({"PROJECTS", name}), CommandError);
        EXPECT_THROW(Generator::generateFile({"PROJECTS", name}, "F", ".txt", QString("x")),
                     CommandError);
        EXPECT_THROW(Generator::generateFile({"PROJECTS"}, name, ".txt", QString("x")),
                     CommandError);
    }
    // An empty folder name is skipped, but an empty base name is an error.
    EXPECT_THROW(Generator::generateFile({"PROJECTS"}, "", ".txt", QString("x")), CommandError);
    // PROJECTS is a good name, so this also shows that the whole path is tested before its first
    // folder is made.
    EXPECT_FALSE(QDir(path("CORVANE")).exists()) << "a refused name must create nothing";
}

TEST_F(FileWriter, FailedWriteLeavesTheExistingFileIntact) {
    Generator::generateFile({"PROJECTS", "P"}, "P_PROJECT", ".cvp", QStringLiteral("old"));
    // Block the archive copy: a file stands where the archive folder goes.
    const QString archive = path("CORVANE/PROJECTS/P/ARCHIVE");
    // The first write has made this folder, which has to go before a file can take its name.
    QDir(archive).removeRecursively();
    writeAll(archive, "not a folder");
    EXPECT_THROW(
        Generator::generateFile({"PROJECTS", "P"}, "P_PROJECT", ".cvp", QStringLiteral("new")),
        CommandError);
    EXPECT_EQ(readAll(path("CORVANE/PROJECTS/P/P_PROJECT.cvp")), "old");
    // No temporary files are left behind next to the file.
    EXPECT_EQ(QDir(path("CORVANE/PROJECTS/P")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"ARCHIVE", "P_PROJECT.cvp"}));
}

TEST_F(FileWriter, ReadsTextFilesWithAnyLineEnds) {
    writeAll(path("a.txt"), "l1\r\nl2\rl3\nl4");
    // CRLF must become one newline, not two. The flag tells text from failure, as the second
    // member holds a message when the file is missing.
    EXPECT_EQ(Generator::getTextFromFile(path("a.txt")),
              std::make_pair(true, QString("l1\nl2\nl3\nl4")));
    const QString missing = path("missing.txt");
    EXPECT_EQ(Generator::getTextFromFile(missing),
              std::make_pair(false, "#FILE NOT FOUND: " + missing));
}

TEST_F(FileWriter, DateStampIsMinuteOfTheLocalClock) {
    // The clock is read on both sides of the call, so a minute that turns in between does not fail
    // the test.
    const QString before = QDateTime::currentDateTime().toString("_yyyyMMdd_HHmm");
    const QString stamp = Generator::dateStamp();
    const QString after = QDateTime::currentDateTime().toString("_yyyyMMdd_HHmm");
    EXPECT_TRUE(stamp == before || stamp == after) << stamp.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^_\d{8}_\d{4}$)").match(stamp).hasMatch());
}

TEST_F(FileWriter, AProjectFileInsideAWorkspaceNamesThatWorkspace) {
    // The answer is the folder above CORVANE if the file lies in a project folder under
    // CORVANE/PROJECTS, and empty if one of these levels is absent. A path with ".." has to give
    // the same answer, and a workspace at the root gives "/", which keeps it apart from no
    // workspace.
    const struct {
        const char* file;
        const char* workspace;
    } cases[] = {
        {"/data/plant/CORVANE/PROJECTS/LINE/LINE_PROJECT.cvp", "/data/plant"},
        {"/data/plant/CORVANE/PROJECTS/LINE/../LINE/LINE_DUMMY.cvp", "/data/plant"},
        {"/data/plant/PROJECTS/LINE/LINE_PROJECT.cvp", ""},
        {"/data/plant/CORVANE/LINE_PROJECT.cvp", ""},
        {"/tmp/LINE_PROJECT.cvp", ""},
        {"/CORVANE/PROJECTS/LINE/LINE_PROJECT.cvp", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::Generator::workspaceHolding(c.file), c.workspace) << c.file;
}
