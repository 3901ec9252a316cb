/*
 * Takes a project through saving, reopening and the ways in which opening can fail. exportDatbase
 * encodes the whole store into the project file; openProjectFile reads it back and answers Opened,
 * NotOpened, VersionMismatch or Error. The level decides the path: 0 reads one plain record per
 * line, 1 to 3 decode a token, and the version record is tested at 2 and 3 but not at 1. A file
 * that fails to open must leave the store as it was, which the tests check by comparing its
 * literal text before and after.
 */
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

using core::Database;
using core::List;
using core::Value;
using Outcome = core::Database::OpenOutcome;

namespace {

class ProjectFile : public CoreFixture {
  protected:
    // Level 2 makes opening decode the file and test its version, unless a test sets another
    // level.
    void SetUp() override {
        CoreFixture::SetUp();
        Database::PASSWORD_ENABLE = 2;
        Database::editProjectName("Line A");
        Database::add_tag_to_Database(Value::makeList({"ADD", "MACHINE", "M1"}));
        // Looking up an absent kind leaves it in the store without records, which the test of the
        // plain copy relies on.
        Database::get_root_matrix({"LIBRARY"});  // an empty kind
        Database::add_tag_to_Database(
            Value::makeList({"MACHINES", "M1", "PUMP", "L_01_P_01",
                             Value::makeDict({{"X", 5}, {"TEXT", "L-01 P-01"}})}));
    }

    QString projectFile() const { return path("CORVANE/PROJECTS/Line A/Line A_PROJECT.cvp"); }
    QString plainCopy() const { return path("CORVANE/PROJECTS/Line A/Line A_DUMMY.cvp"); }
    // Comparing the store as text also tells 1 from 1.0, which count as equal values.
    static QByteArray store() { return core::writeLiteral(Database::list_of_tags); }

    // Writes `store` as a project file made with the test key.
    QString writeProject(const QByteArray& literal) {
        // Each call writes the same file, so a project has to be opened before the next one is
        // made.
        const QString file = path("made.cvp");
        writeAll(file, core::Generator::encodeBytes(literal));
        return file;
    }
};

}  // namespace

TEST_F(ProjectFile, SaveThenOpenGivesAnEqualStore) {
    Database::exportDatbase();
    // Each replacement puts its record first.
    EXPECT_EQ(core::writeLiteral(Value::makeList(Database::get_root_matrix({"CONFIGURATION"}))),
              "[['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', 'FILE_TYPE', "
              "'FILE_TYPE_PROJECT'], ['CONFIGURATION', 'FILE_NAME', 'Line A']]");
    // Taken after the export, since that puts configuration records of its own into the store.
    const QByteArray saved = store();
    EXPECT_EQ(core::Generator::decodeBytes(readAll(projectFile())), saved);
    // Level 2 writes no plain copy.
    EXPECT_FALSE(QFile::exists(plainCopy()));
    EXPECT_EQ(QDir(path("CORVANE/PROJECTS/Line A/ARCHIVE")).entryList(QDir::Files).size(), 1);

    // Imitates a new start of the program, so what is read must come from the file; the workspace
    // and level are then set again by hand.
    core::resetProcessState();
    core::Generator::WORKSPACE_DIR = dir_.path();
    Database::PASSWORD_ENABLE = 2;
    EXPECT_EQ(Database::openProjectFile(projectFile()), Outcome::Opened);
    EXPECT_EQ(lastStatus(), "Project - Succesfully Opened");
    EXPECT_EQ(store(), saved);
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A");
}

TEST_F(ProjectFile, PlainCopyAtLevelOneOpensInLineMode) {
    Database::PASSWORD_ENABLE = 1;
    Database::exportDatbase();
    const QByteArray plain = readAll(plainCopy());
    EXPECT_TRUE(plain.startsWith("['CONFIGURATION', 'COMPATIBILITY', 'V03']\n"));
    EXPECT_TRUE(plain.endsWith("{'X': 5, 'TEXT': 'L-01 P-01'}]\n"));
    // Two copies, as the project file and the plain copy are each archived.
    EXPECT_EQ(QDir(path("CORVANE/PROJECTS/Line A/ARCHIVE")).entryList(QDir::Files).size(), 2);

    core::resetProcessState();
    core::Generator::WORKSPACE_DIR = dir_.path();
    Database::PASSWORD_ENABLE = 0;
    EXPECT_EQ(Database::openProjectFile(plainCopy()), Outcome::Opened);
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A");
    // The empty kind is gone; everything else is as saved.
    EXPECT_EQ(Database::list_of_tags.dict().keys(),
              (QStringList{"CONFIGURATION", "ADD", "MACHINES"}));

    // Line mode refuses the encoded file.
    Database::exportDatbase();
    const QByteArray before = store();
    EXPECT_EQ(Database::openProjectFile(projectFile()), Outcome::Error);
    EXPECT_EQ(lastStatus(), "Error opening project");
    EXPECT_EQ(store(), before);
}

// Levels 2 and 3 test the version, while level 1, which has more rights, opens a V02 file all the
// same.
TEST_F(ProjectFile, VersionIsTestedBelowLevelTwoOnly) {
    const QByteArray other =
        "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V02'], ['CONFIGURATION', "
        "'FILE_NAME', 'Old']], "
        "'ADD': []}";
    const QString file = writeProject(other);
    const QByteArray before = store();
    EXPECT_EQ(Database::openProjectFile(file), Outcome::VersionMismatch);
    EXPECT_EQ(lastStatus(), "PROJECT FILE VERSION MISMATCH");
    EXPECT_EQ(store(), before);
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A");

    Database::PASSWORD_ENABLE = 1;
    EXPECT_EQ(Database::openProjectFile(file), Outcome::Opened);
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Old");

    // Examination stops at the first record without exactly three fields.
    Database::PASSWORD_ENABLE = 3;
    // The first record has two fields, so the search ends before it reaches V03. In the next file
    // the first record has three, is passed over, and V03 is found.
    const QString stops = writeProject(
        "{'CONFIGURATION': [['CONFIGURATION', 'X'], ['CONFIGURATION', 'COMPATIBILITY', 'V03']]}");
    EXPECT_EQ(Database::openProjectFile(stops), Outcome::VersionMismatch);
    const QString second = writeProject(
        "{'CONFIGURATION': [['CONFIGURATION', 'A', 'B'], ['CONFIGURATION', 'COMPATIBILITY', "
        "'V03']]}");
    EXPECT_EQ(Database::openProjectFile(second), Outcome::Opened);
    // With no FILE_NAME record the name becomes empty instead of staying Old.
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "");
}

TEST_F(ProjectFile, DamagedFilesChangeNothing) {
    const QByteArray good =
        core::Generator::encodeBytes("{'CONFIGURATION': [['CONFIGURATION', 'C', 'V03']]}");
    // The key is static, so it is put back before the other cases are encoded with it.
    const QByteArray otherKey = [] {
        const QByteArray saved = core::Generator::DECODE_KEY;
        core::Generator::DECODE_KEY = QByteArray(32, 'z');
        const QByteArray t =
            core::Generator::encodeBytes("{'CONFIGURATION': [['CONFIGURATION', 'C', 'V03']]}");
        core::Generator::DECODE_KEY = saved;
        return t;
    }();
    // A million open brackets could exhaust the stack of a reader that recurses without a limit;
    // this has to end as an ordinary error.
    const QByteArray deep = QByteArray(1'000'000, '[');
    // The cases fail at different stages: as a token, as a literal, and as a store, where 'X': [5]
    // holds a record that is not a list.
    const QByteArray cases[] = {
        "",
        good.left(good.size() / 2),
        otherKey,
        core::Generator::encodeBytes("this is not a literal"),
        core::Generator::encodeBytes(
            "{'CONFIGURATION': [['CONFIGURATION', 'C', 'V03']], 'X': [5]}"),
        core::Generator::encodeBytes(deep),
        QByteArray(100 * 1024 * 1024, 'Q'),
    };
    const QByteArray before = store();
    int i = 0;
    for (const QByteArray& bytes : cases) {
        // The counter moves on here, so a failure message that names 1 belongs to damaged0.cvp.
        const QString file = path(QString("damaged%1.cvp").arg(i++));
        writeAll(file, bytes);
        // Without this the message of the previous case would satisfy the check below.
        status_.clear();
        EXPECT_EQ(Database::openProjectFile(file), Outcome::Error) << i;
        EXPECT_EQ(lastStatus(), "Error opening project") << i;
        EXPECT_EQ(store(), before) << i;
        EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A") << i;
        QFile::remove(file);
    }
}

TEST_F(ProjectFile, FilesWithoutAVersionRecordAreAMismatch) {
    const QByteArray before = store();
    // These decode and parse, so they do not count as damaged. They differ in how the version
    // record is lacking: no dictionary at all, text in place of a list, no such kind, and an empty
    // one.
    for (const QByteArray& literal :
         {QByteArray("[['CONFIGURATION', 'C', 'V03']]"), QByteArray("{'CONFIGURATION': 'V03'}"),
          QByteArray("{'ADD': []}"), QByteArray("{'CONFIGURATION': []}")}) {
        EXPECT_EQ(Database::openProjectFile(writeProject(literal)), Outcome::VersionMismatch);
        EXPECT_EQ(lastStatus(), "PROJECT FILE VERSION MISMATCH");
        EXPECT_EQ(store(), before);
    }
}

TEST_F(ProjectFile, UnopenableFileChangesAndSaysNothing) {
    const QByteArray before = store();
    EXPECT_EQ(Database::openProjectFile(path("nowhere.cvp")), Outcome::NotOpened);
    // The search minds case: "Project renamed as" from SetUp would pass, "Error opening project"
    // would not.
    EXPECT_TRUE(status_.isEmpty() || !status_.back().contains("project"));
    EXPECT_EQ(store(), before);
}

TEST_F(ProjectFile, LineModeReadsRecordsAndRefusesOtherLines) {
    Database::PASSWORD_ENABLE = 0;
    const QByteArray before = store();
    // A good record stands before the bad line each time, so a reader that filled the store as it
    // went along would be found out.
    const QByteArray bad[] = {
        "['ADD', 'MACHINE', 'M2']\n\n['ADD', 'MACHINE', 'M3']\n",  // an empty line
        "['ADD', 'MACHINE', 'M2']\n[]\n",
        "['ADD', 'MACHINE', 'M2']\n{'A': 1}\n",
        "['ADD', 'MACHINE', 'M2'] x\n",
    };
    for (const QByteArray& text : bad) {
        writeAll(path("lines.cvp"), text);
        EXPECT_EQ(Database::openProjectFile(path("lines.cvp")), Outcome::Error)
            << text.toStdString();
        EXPECT_EQ(store(), before);
    }
    writeAll(path("lines.cvp"),
             "['ADD', 'MACHINE', 'M2']\r\n['CONFIGURATION', 'FILE_NAME', 'N']\r\n");
    EXPECT_EQ(Database::openProjectFile(path("lines.cvp")), Outcome::Opened);
    // The machine from SetUp is gone, as opening replaces the store and does not add to it.
    EXPECT_EQ(store(),
              "{'ADD': [['ADD', 'MACHINE', 'M2']], 'CONFIGURATION': [['CONFIGURATION', "
              "'FILE_NAME', 'N']]}");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "N");

    // An empty file holds no project: the store stays, and it is no success.
    writeAll(path("empty.cvp"), "");
    EXPECT_EQ(Database::openProjectFile(path("empty.cvp")), Outcome::Error);
    EXPECT_EQ(lastStatus(), "Error opening project");
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "N");
}

TEST_F(ProjectFile, SavingNeedsAProjectAndASafeName) {
    Database::editProjectName("");
    EXPECT_EQ(lastStatus(), "Project renamed as ");
    EXPECT_THROW(Database::exportDatbase(), core::CommandError);
    // Renaming accepts this name; it is the export that refuses it, before a folder is made.
    Database::editProjectName("..\\x");
    EXPECT_THROW(Database::exportDatbase(), core::CommandError);
    EXPECT_FALSE(QDir(path("CORVANE/PROJECTS/..\\x")).exists());
}

// Unsaved means the user's work differs from what was saved or opened:
// the order of a definition list's names counts; the place of one root's
// records among the others, which a save of that root changes, does not.
TEST_F(ProjectFile, UnsavedChangesFollowWhatTheStoreHoldsNotWhereARootStands) {
    Database::add_tag_to_Database(Value::makeList({"ADD", "COMPONENT", "PUMP"}));
    Database::add_tag_to_Database(Value::makeList({"ADD", "MACHINE", "M2"}));
    Database::markSaved();
    const List machines = Database::get_root_matrix({"ADD", "MACHINE"});

    // The same names saved again: the list moves to the front of its kind.
    const QByteArray before = store();
    Database::replace_root_matrix({"ADD", "MACHINE"}, machines);
    // Makes sure that the order did change, or the next check would prove nothing.
    ASSERT_NE(store(), before) << "the machines stand first now";
    EXPECT_FALSE(Database::hasUnsavedChanges());
    // Navigation entries and mapped data are derived, not work.
    Database::add_tag_to_Database(Value::makeList({"NAVIGATION", "MACHINES", "M1", "PUMP"}));
    EXPECT_FALSE(Database::hasUnsavedChanges());

    struct Case {
        const char* what;
        List records;
    };
    const Case changes[] = {
        {"names swapped", {machines[1], machines[0]}},
        {"a name added", {machines[0], machines[1], Value::makeList({"ADD", "MACHINE", "M3"})}},
        {"1.0 for 1", {machines[0], Value::makeList({"ADD", "MACHINE", 1.0})}},
    };
    // After each change the first list is put back and nothing counts as unsaved any more, so the
    // answer follows the contents and not the fact that an edit took place.
    for (const Case& c : changes) {
        Database::replace_root_matrix({"ADD", "MACHINE"}, c.records);
        EXPECT_TRUE(Database::hasUnsavedChanges()) << c.what;
        Database::replace_root_matrix({"ADD", "MACHINE"}, machines);
        EXPECT_FALSE(Database::hasUnsavedChanges()) << c.what;
    }
}
