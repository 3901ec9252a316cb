/*
 * Exports engines, generators and project information from the static Database store, imports
 * files back, and compares the outcome code, the status text and the records left in the store.
 * The tests start from the same small project P, which the fixture fills record by record. An
 * exported file is an encoded block of record literals, one per line, so a test can decode it for
 * inspection or encode its own lines to imitate an old or damaged file. PASSWORD_ENABLE is shared
 * static state that changes what exports write and what imports accept, so the level must be set
 * before the call it is meant for.
 */
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QRegularExpression>

using core::Database;
using core::Value;
using Outcome = core::Database::ImportOutcome;

namespace {

void add(std::initializer_list<Value> fields) {
    Database::add_tag_to_Database(Value::makeList(fields));
}

// Renders the records whose first field is k as one literal. Comparing that string checks order,
// values and value types together, and a kind without records gives "[]".
std::string kind(const QString& k) {
    return core::writeLiteral(Value::makeList(Database::get_root_matrix({k}))).toStdString();
}

class ExchangeFiles : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // Level 2 is the starting point: an engine export writes no dummy file and an import
        // insists on the file version. Tests that need level 1 switch to it themselves.
        Database::PASSWORD_ENABLE = 2;
        Database::PROJECT_FILE_NAME = "P";
        add({"ADD", "SETTINGS", "S1"});
        add({"ADD", "MACHINE", "M1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "COMPONENT", "VALVE"});
        add({"ADD", "DATA", "SPEED"});
        add({"ADD", "DATA", "LEVEL"});
        add({"ADD", "GENERATOR", "G"});
        add({"ADD", "GENERATOR", "H"});
        add({"VISUALIZATION", "PUMP", Value::makeDict({{"NICKNAME", "PMP"}})});
        add({"VISUALIZATION", "VALVE", Value::makeDict({{"NICKNAME", "VLV"}})});
        add({"DEFAULT DATA", "PUMP", "TABLE", Value::makeDict({{"SPEED", "1"}})});
        add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", "pass"});
        // The only machine record, and it uses VALVE, so dropping VALVE from an engine must empty
        // MACHINES.
        add({"MACHINES", "M1", "VALVE", "A_01_VLV_01", Value::makeDict()});
        // G owns a library and a configuration record while H is only a name, which lets the
        // deletion test tell G's records from the rest.
        add({"LIBRARY", "G", "LIBRARY_API", "api text"});
        add({"CONFIG GENERATORS", "G", "PROJECT"});
    }
    QString engineFile() const { return path("CORVANE/PROJECTS/P/P_ENGINE_V03.cve"); }
    QString generatorFile() const { return path("CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg"); }
};

}  // namespace

TEST_F(ExchangeFiles, EngineRoundTripKeepsOrder) {
    Database::exportEngine();
    EXPECT_FALSE(QFile::exists(path("CORVANE/PROJECTS/P/P_ENGINE_V03_DUMMY.cve")));
    // After decoding, each record is a line of its own, so the prefix and suffix checks below pin
    // the first and the last record of the file.
    const QByteArray lines = core::Generator::decodeBytes(readAll(engineFile()));
    EXPECT_TRUE(lines.startsWith("['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'pass']\n"));
    EXPECT_TRUE(lines.endsWith("['CONFIGURATION', 'FILE_TYPE', 'FILE_TYPE_ENGINE']\n"));
    // Searching for the bare word covers both the ADD MACHINE names and the MACHINES records.
    EXPECT_FALSE(lines.contains("MACHINE")) << "machines are not part of an engine";

    // Taken before the import: looks and defaults must come back identical, while the ADD lists
    // must come back in a different order.
    const std::string lists = kind("ADD"), looks = kind("VISUALIZATION"),
                      defaults = kind("DEFAULT DATA");
    EXPECT_EQ(Database::importEngine(engineFile()), Outcome::Imported);
    EXPECT_EQ(lastStatus(), "ENGINE IMPORTED");
    EXPECT_EQ(kind("VISUALIZATION"), looks);
    EXPECT_EQ(kind("DEFAULT DATA"), defaults);
    // The three lists are back in their order, in front of the others.
    EXPECT_EQ(
        kind("ADD"),
        "[['ADD', 'SETTINGS', 'S1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'COMPONENT', 'VALVE'], "
        "['ADD', 'DATA', 'SPEED'], ['ADD', 'DATA', 'LEVEL'], ['ADD', 'MACHINE', 'M1'], "
        "['ADD', 'GENERATOR', 'G'], ['ADD', 'GENERATOR', 'H']]");
    // M1 was added second and now stands sixth, behind the settings, components and data. An
    // import that left the lists untouched would fail here.
    EXPECT_NE(lists, kind("ADD"));
    // The setup adds no NAVIGATION records, so finding some shows that the import built them.
    EXPECT_FALSE(Database::get_root_matrix({"NAVIGATION"}).empty());

    // Only the level changes before this second export, so the dummy file that was absent above is
    // due to level 1.
    Database::PASSWORD_ENABLE = 1;
    Database::exportEngine();
    EXPECT_TRUE(QFile::exists(path("CORVANE/PROJECTS/P/P_ENGINE_V03_DUMMY.cve")));
}

TEST_F(ExchangeFiles, AComponentMissingFromTheEngineTakesItsRecords) {
    // The engine is written while PUMP is the only listed component. The look and the machine
    // record of VALVE stay in the store meanwhile.
    Database::replace_root_matrix({"ADD", "COMPONENT"},
                                  {Value::makeList({"ADD", "COMPONENT", "PUMP"})});
    Database::exportEngine();
    // VALVE must return after the export and before the import, so that the store knows a
    // component which the file lacks.
    add({"ADD", "COMPONENT", "VALVE"});
    EXPECT_EQ(Database::importEngine(engineFile()), Outcome::Imported);
    EXPECT_EQ(kind("MACHINES"), "[]");
    // The look of PUMP survives, so the removal is limited to the missing component.
    EXPECT_EQ(kind("VISUALIZATION"), "[['VISUALIZATION', 'PUMP', {'NICKNAME': 'PMP'}]]");
}

TEST_F(ExchangeFiles, GeneratorImportMovesNameOrKeepsBothLibraries) {
    Database::PASSWORD_ENABLE = 1;  // generator export opens at level 1
    Database::exportGenerator("G");
    Database::PASSWORD_ENABLE = 2;
    // The whole file is compared: type and version first, then the records of G, with its name
    // last. H must not appear.
    EXPECT_EQ(core::Generator::decodeBytes(readAll(generatorFile())),
              "['CONFIGURATION', 'FILE_TYPE', 'FILE_TYPE_GENERATOR']\n['CONFIGURATION', "
              "'COMPATIBILITY', 'V03']\n"
              "['LIBRARY', 'G', 'LIBRARY_API', 'api text']\n['CONFIG GENERATORS', 'G', 'PROJECT']\n"
              "['ADD', 'GENERATOR', 'G']\n");
    // Equal records: only the order changes.
    Database::replace_root_matrix(
        {"ADD", "GENERATOR"},
        {Value::makeList({"ADD", "GENERATOR", "H"}), Value::makeList({"ADD", "GENERATOR", "G"})});
    // The names stood as H, G. The import puts G in front, giving G, H, and the identical library
    // record is not stored twice.
    EXPECT_EQ(Database::importGenerator(generatorFile()), Outcome::Imported);
    EXPECT_EQ(lastStatus(), "GENERATOR IMPORTED");
    EXPECT_EQ(Database::get_root_list({"ADD", "GENERATOR"}, 2), (core::List{"G", "H"}));
    EXPECT_EQ(kind("LIBRARY"), "[['LIBRARY', 'G', 'LIBRARY_API', 'api text']]");

    // Same key but different text, so the record in the file no longer equals the one in the
    // store.
    Database::replace_root_matrix({"LIBRARY", "G", "LIBRARY_API"},
                                  {Value::makeList({"LIBRARY", "G", "LIBRARY_API", "edited"})});
    // Neither text overwrites the other: the imported record goes in front and the edited one
    // stays behind it.
    EXPECT_EQ(Database::importGenerator(generatorFile()), Outcome::Imported);
    EXPECT_EQ(
        kind("LIBRARY"),
        "[['LIBRARY', 'G', 'LIBRARY_API', 'api text'], ['LIBRARY', 'G', 'LIBRARY_API', 'edited']]");

    // Deleting by name removes both library records at once, along with the configuration record
    // and the name.
    Database::deleteGeneratorNamed("G");
    EXPECT_EQ(lastStatus(), "GENERATOR DELETED");
    EXPECT_EQ(kind("LIBRARY"), "[]");
    EXPECT_EQ(kind("CONFIG GENERATORS"), "[]");
    EXPECT_EQ(Database::get_root_list({"ADD", "GENERATOR"}, 2), (core::List{"H"}));
}

TEST_F(ExchangeFiles, VersionAndDamage) {
    const QString old = path("old.cvg");
    // Encoded like a real export, so the file decodes and the old version is the reason for the
    // refusal.
    writeAll(old, core::Generator::encodeBytes(
                      "['CONFIGURATION', 'COMPATIBILITY', 'V02']\n['ADD', 'GENERATOR', 'OLD']\n"));
    EXPECT_EQ(Database::importGenerator(old), Outcome::VersionMismatch);
    EXPECT_EQ(lastStatus(), "GENERATOR VERSION MISMATCHED");
    EXPECT_TRUE(Database::get_root_matrix({"ADD", "GENERATOR", "OLD"}).empty());
    // The same file is accepted at level 1, so the version check depends on the level and not on
    // the file alone.
    Database::PASSWORD_ENABLE = 1;
    EXPECT_EQ(Database::importGenerator(old), Outcome::Imported);
    EXPECT_FALSE(Database::get_root_matrix({"ADD", "GENERATOR", "OLD"}).empty());

    const QString shortRecord = path("short.cve");
    // The version is current and the text decodes, but the ADD record has two fields where the
    // others here have three.
    writeAll(shortRecord, core::Generator::encodeBytes(
                              "['CONFIGURATION', 'COMPATIBILITY', 'V03']\n['ADD', 'X']\n"));
    const std::string before = core::writeLiteral(Database::list_of_tags).toStdString();
    EXPECT_EQ(Database::importEngine(shortRecord), Outcome::Unreadable);
    EXPECT_TRUE(lastStatus().startsWith("ENGINE FILE NOT READABLE"));
    // This text was never encoded, so it fails at decoding and gives another status than a decoded
    // file with a bad record.
    writeAll(path("garbage.cvg"), "not a token");
    EXPECT_EQ(Database::importGenerator(path("garbage.cvg")), Outcome::Unreadable);
    EXPECT_EQ(lastStatus(), "Error Opening Generator");
    // A file that does not exist has its own outcome, distinct from one that opens but cannot be
    // read.
    EXPECT_EQ(Database::importGenerator(path("missing.cvg")), Outcome::NotOpened);
}

TEST_F(ExchangeFiles, ProjectInformationLineByLine) {
    // With no generators left, the report must still print that section, with an empty line in
    // place of names.
    Database::replace_root_matrix({"ADD", "GENERATOR"}, {});
    Database::exportProjectInfo();
    const QString text = QString::fromUtf8(readAll(path("CORVANE/PROJECTS/P/P_INFO.txt")));
    const QString rule41(41, '#');
    // Builds one section exactly, including lines of blanks and the three spaces after the second
    // rule. The names bring their own line break, so "M1\n" is followed by an empty line.
    auto section = [&](const QString& list, const QString& names) {
        return "\n" + QString(12, ' ') + "\n" + rule41 + "\n# " + list + "\n" + rule41 + "   \n" +
               QString(8, ' ') + "\n" + names + "\n";
    };
    const QString expected = QString("\n") + QString(36, '#') +
                             "\n# Project:  P\n# Software: CORVANE \n" +
                             "# Version:   V.03.08 \n# Date:     DATE\n" + QString(36, '#') + "\n" +
                             section("MACHINE", "M1\n") + section("COMPONENT", "PUMP\nVALVE\n") +
                             section("GENERATOR", "\n") + section("DATA", "SPEED\nLEVEL\n") +
                             section("SETTINGS", "S1\n");
    QString got = text;
    // The time differs on every run, so it is replaced by a fixed word; the fraction of a second
    // is optional. A stamp in another format stays in the text and fails the comparison.
    got.replace(QRegularExpression(R"(# Date:     \d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?)"),
                "# Date:     DATE");
    EXPECT_EQ(got.toStdString(), expected.toStdString());
}

// The records of the store; kinds that hold none are left out.
std::string records() {
    // Copies only the kinds that hold records, so a kind that an import merely leaves behind as an
    // empty list does not count as a change.
    core::Dict kept;
    for (const auto& [kind, list] : Database::list_of_tags.dict()) {
        if (!list.list().empty())
            kept.set(kind, list);
    }
    return core::writeLiteral(Value::makeDict(std::move(kept))).toStdString();
}

TEST_F(ExchangeFiles, AFileOfAnotherKindIsRefusedAndChangesNothing) {
    // Both components now have machine records. A generator file lists no components, so taking it
    // for an engine would show as lost records.
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
    Database::exportEngine();
    Database::PASSWORD_ENABLE = 1;  // generator export opens at level 1
    Database::exportGenerator("G");
    Database::PASSWORD_ENABLE = 2;
    const QString engine = path("CORVANE/PROJECTS/P/P_ENGINE_V03.cve");
    const QString generator = path("CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg");
    // Without both files the imports below would fail for being unable to open them, which is not
    // the refusal under test.
    ASSERT_TRUE(QFile::exists(engine) && QFile::exists(generator));
    // Every import ends with the navigation rebuild; start from its result.
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
    const std::string before = records();

    EXPECT_EQ(Database::importEngine(generator), Outcome::Unreadable);
    // The status names the file and the kind it was recognised as, so the user can see which file
    // was picked by mistake.
    EXPECT_EQ(lastStatus(),
              "ENGINE FILE NOT READABLE: GENERATOR_V03_G.cvg: it is a generator file");
    EXPECT_EQ(records(), before);

    EXPECT_EQ(Database::importGenerator(engine), Outcome::Unreadable);
    EXPECT_EQ(lastStatus(), "GENERATOR FILE NOT READABLE: P_ENGINE_V03.cve: it is an engine file");
    EXPECT_EQ(records(), before);

    // A file without the record is read as it is.
    const QString untyped = path("untyped.cvg");
    // Only the file type is left out. The version must be V03 because level 2 would refuse an
    // older one.
    writeAll(untyped,
             core::Generator::encodeBytes(
                 "['CONFIGURATION', 'COMPATIBILITY', 'V03']\n['ADD', 'GENERATOR', 'NEW']\n"));
    EXPECT_EQ(Database::importGenerator(untyped), Outcome::Imported);
}
