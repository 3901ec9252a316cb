/*
 * Checks how NAVIGATION records are made from definitions, how records naming undefined items are
 * purged, and how tags are numbered and split. The fixture tests put records into the static
 * Database, call FrameDatabaseConfig and read the records back by their first field. Within a test
 * each call works on what the former one left, so the order of adds and purges matters. The tag
 * test passes its input as arguments and needs no store.
 */
#include "core/model/database_config.h"
#include "core/model/attos.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

using core::Database;
using core::FrameDatabaseConfig;
using core::Value;

namespace {

void add(std::initializer_list<Value> fields) {
    Database::add_tag_to_Database(Value::makeList(fields));
}

// Selects on the first field alone and writes the matches as one literal, so a single comparison
// covers their number, order and value types; "[]" means none is left.
std::string kind(const QString& k) {
    return core::writeLiteral(Value::makeList(Database::get_root_matrix({k}))).toStdString();
}

using DefinitionCleanUps = CoreFixture;

}  // namespace

TEST_F(DefinitionCleanUps, NavigationGroupsInOrderWithSortedNames) {
    add({"ADD", "MACHINE", "M2"});
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "VALVE"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    add({"CONFIG EDITS", "VALVE", "SPEED", "YES"});
    add({"CONFIG EDITS", "PUMP", "SPEED", "NO"});
    FrameDatabaseConfig::cleanConfigurationVisualization();

    QStringList paths;
    for (const Value& r : Database::get_root_matrix({"NAVIGATION"})) {
        paths.push_back(r.at(1).text() + "/" + r.at(2).text() + "/" + r.at(3).text());
    }
    // Two components with 9 entries each fill 0 to 17, two machines by two components 18 to 21.
    // DEFAULT DATA has 3 entries each for PUMP, VALVE and ALL (22 to 30). DATA EDITS lists VALVE
    // alone, whose SPEED is YES, once per machine (31, 32). The last three groups take 4 each,
    // which makes 45.
    EXPECT_EQ(paths.size(), 2 * 9 + 4 + 3 * 3 + 2 + 4 + 4 + 4);
    EXPECT_EQ(paths.first(), "VISUALIZATION/PUMP/COLOR");
    EXPECT_EQ(paths[8], "VISUALIZATION/PUMP/NICKNAME");
    EXPECT_EQ(paths[18], "MACHINES/M1/PUMP");
    EXPECT_EQ(paths[22], "DEFAULT DATA/PUMP/TABLE SCRIPT");
    EXPECT_EQ(paths[28], "DEFAULT DATA/ALL/TABLE SCRIPT");
    EXPECT_EQ(paths[31], "DATA EDITS/M1/VALVE");
    EXPECT_EQ(paths[32], "DATA EDITS/M2/VALVE");
    EXPECT_EQ(paths[33], "VIEWER CHILDS/M1/PUMP");
    EXPECT_EQ(paths[37], "VIEWER DATA/M1/PUMP");
    EXPECT_EQ(paths.mid(41), (QStringList{"GENESCRIPTS/G/PUMP", "GENESCRIPTS/G/VALVE",
                                          "GENESCRIPTS/G/INITIALIZE", "GENESCRIPTS/G/FINALIZE"}));
}

TEST_F(DefinitionCleanUps, NoComponentMeansNoDefaultDataEntries) {
    add({"ADD", "MACHINE", "M1"});
    FrameDatabaseConfig::cleanConfigurationVisualization();
    // Without a component even the ALL entries of DEFAULT DATA are left out, so a machine alone
    // yields no record.
    EXPECT_EQ(kind("NAVIGATION"), "[]");
}

TEST_F(DefinitionCleanUps, PurgesWhatNamesUndefinedComponents) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"CONFIG EDITS", "PUMP", "S", "YES"});
    add({"CONFIG EDITS", "OLD", "S", "YES"});
    add({"MACHINES", "M1", "OLD", "T1", Value::makeDict()});
    add({"MACHINES", "M1", "PUMP", "T2", Value::makeDict()});
    add({"DEFAULT DATA", "PUMP", "TABLE", "new"});
    // Shares its first three fields with the record before it; the first one added stays.
    add({"DEFAULT DATA", "PUMP", "TABLE", "older duplicate"});
    add({"DEFAULT DATA", "ALL", "TABLE SCRIPT", "s"});
    add({"DEFAULT DATA", "OLD", "TABLE", "x"});
    add({"VISUALIZATION", "PUMP", Value::makeDict({{"N", 1}})});
    add({"VISUALIZATION", "PUMP", Value::makeDict({{"N", 2}})});
    // INITIALIZE is no component, yet it survives the COMPONENT purge, as ALL does above. That G
    // is undefined counts only in the GENERATOR purge.
    add({"GENESCRIPTS", "G", "INITIALIZE", ""});
    add({"GENESCRIPTS", "G", "OLD", ""});
    add({"MACHINE SETTINGS", "GONE", "S", "NA"});

    FrameDatabaseConfig::cleanConfigurationDatabase("COMPONENT");
    EXPECT_EQ(kind("CONFIG EDITS"), "[['CONFIG EDITS', 'PUMP', 'S', 'YES']]");
    EXPECT_EQ(kind("MACHINES"), "[['MACHINES', 'M1', 'PUMP', 'T2', {}]]");
    EXPECT_EQ(
        kind("DEFAULT DATA"),
        "[['DEFAULT DATA', 'PUMP', 'TABLE', 'new'], ['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 's']]");
    EXPECT_EQ(kind("VISUALIZATION"), "[['VISUALIZATION', 'PUMP', {'N': 1}]]");
    EXPECT_EQ(kind("GENESCRIPTS"), "[['GENESCRIPTS', 'G', 'INITIALIZE', '']]");
    // Settings values of undefined machines go with the MACHINE purge only.
    EXPECT_EQ(kind("MACHINE SETTINGS"), "[['MACHINE SETTINGS', 'GONE', 'S', 'NA']]");

    const std::string before = core::writeLiteral(Database::list_of_tags).toStdString();
    FrameDatabaseConfig::cleanConfigurationDatabase("COMPONENT");
    EXPECT_EQ(core::writeLiteral(Database::list_of_tags).toStdString(), before) << "not idempotent";

    // No MACHINE was ever added, so M1 is undefined and its record goes although PUMP is defined.
    FrameDatabaseConfig::cleanConfigurationDatabase("MACHINE");
    EXPECT_EQ(kind("MACHINES"), "[]");
    EXPECT_EQ(kind("MACHINE SETTINGS"), "[]");

    add({"LIBRARY", "G", "LIBRARY_API", "x"});
    FrameDatabaseConfig::cleanConfigurationDatabase("GENERATOR");
    EXPECT_EQ(kind("LIBRARY"), "[]");
    EXPECT_EQ(kind("GENESCRIPTS"), "[]");
}

TEST(Tags, NewTagTakesTheLowestFreeSubunitOfTheMachine) {
    using core::FrameAttos;
    EXPECT_EQ(FrameAttos::newTagForPrefix("LINE1_01_PMPA", {}), QString("LINE1_01_PMPA_01"));
    // Tags of every component count, so two components with one nickname share the sequence.
    EXPECT_EQ(
        FrameAttos::newTagForPrefix("LINE1_01_PMPA", {"LINE1_01_PMPA_01", "LINE1_01_PMPA_03"}),
        QString("LINE1_01_PMPA_02"));
    // With 01 to 99 all taken, the number grows to three digits instead of wrapping or failing.
    QStringList ninetyNine;
    for (int i = 1; i <= 99; ++i)
        ninetyNine.push_back(QString("A_01_N_%1").arg(i, 2, 10, QChar('0')));
    EXPECT_EQ(FrameAttos::newTagForPrefix("A_01_N", ninetyNine), QString("A_01_N_100"));
    EXPECT_EQ(FrameAttos::newTagForPrefix("_01_PMPA", {}), QString("_01_PMPA_01"));
    // One underscore too many gives four parts instead of three and so no tag, while the empty
    // first part above is accepted.
    EXPECT_FALSE(FrameAttos::newTagForPrefix("LINE_1_01_PMPA", {}).has_value());
    const auto parts = FrameAttos::splitTag("LINE1_03_PMPA_02");
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(FrameAttos::displayName(*parts), QString("LINE1-03 PMPA-02"));
}
