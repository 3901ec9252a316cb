/*
 * Exercises what each access level may see and how a typed code selects a level. The level is a
 * number in Database::PASSWORD_ENABLE, where 0 is offered the most and 5 the least; tests either
 * set it directly and read the menu and tree roots, or store codes in Configuration and let
 * changeUser find the level. Level, user and project name are static state, so a case in a loop
 * inherits what the case before it left behind, and the test of changeUser relies on that.
 */
#include "core/files/configuration.h"
#include "core/model/database_config.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QFileInfo>

using core::Configuration;
using core::Database;
using core::Value;

namespace {

std::string roots(const core::List& list) {
    return core::writeLiteral(Value::makeList(list)).toStdString();
}

class Access : public CoreFixture {
  protected:
    // The tree offers entries per component, so two components show that each gets its own.
    void SetUp() override {
        CoreFixture::SetUp();
        for (const char* c : {"PUMP", "VALVE"})
            Database::add_tag_to_Database(Value::makeList({"ADD", "COMPONENT", c}));
    }
};

}  // namespace

TEST_F(Access, MenuRootsByLevelAndProject) {
    struct Case {
        int level;
        bool open;
        std::string roots;
        bool lineMode;
    };
    // Each string extends the one before it, as a lower level adds to the roots of the level
    // above. Level 3 has no string of its own, since it adds just the machine settings to those of
    // level 4.
    const std::string five =
        "['GENERATE MACHINE FILES'], ['GENERATE PROJECT FILES'], ['ADD', 'MACHINE']";
    const std::string four = five + ", ['CHECK', 'FINDINGS']";
    const std::string two =
        four + ", ['MACHINE SETTINGS'], ['ADD', 'SETTINGS'], ['ADD', 'DATA'], ['ADD', 'COMPONENT']";
    const std::string one = two +
                            ", ['CHECK', 'RULES'], ['MAPPING', 'DATA TABLE'], ['ADD'], "
                            "['CONFIG GENERATORS']";
    // With no project open, levels 1 and 5 offer nothing, while level 0 keeps three roots of its
    // own; with one open, level 0 has the roots of level 1 followed by those three.
    const Case cases[] = {
        {5, false, "[]", false},
        {5, true, "[" + five + "]", false},
        {4, true, "[" + four + "]", false},
        {3, true, "[" + four + ", ['MACHINE SETTINGS']]", false},
        {2, true, "[" + two + "]", false},
        {1, false, "[]", false},
        {1, true, "[" + one + "]", false},
        {0, false, "[['CONFIG EDITS'], ['FRAME COLORS'], ['MAPPING']]", true},
        {0, true, "[" + one + ", ['CONFIG EDITS'], ['FRAME COLORS'], ['MAPPING']]", true},
    };
    for (const Case& c : cases) {
        Database::PASSWORD_ENABLE = c.level;
        Database::PROJECT_FILE_NAME = c.open ? "P" : "";
        EXPECT_EQ(roots(Database::getHeaderRootsFilter()), c.roots) << c.level << c.open;
        // Read after getHeaderRootsFilter, the one Database call between the change of level and
        // this check, so the order of the two expectations matters.
        EXPECT_EQ(Database::OPEN_BY_TAG, c.lineMode) << c.level;
    }
}

TEST_F(Access, TreeRootsByLevelNeverOfferAI) {
    const std::string five = "['MACHINES']";
    const std::string four = five + ", ['VIEWER DATA'], ['VIEWER CHILDS']";
    const std::string three = four +
                              ", ['GENESCRIPTS'], ['DEFAULT DATA', 'PUMP', 'TABLE'], "
                              "['DEFAULT DATA', 'VALVE', 'TABLE']";
    const std::string two = three + ", ['VISUALIZATION']";
    const std::string one = two +
                            ", ['DEFAULT DATA', 'PUMP', 'TABLE SCRIPT'], ['DEFAULT DATA', 'VALVE', "
                            "'TABLE SCRIPT'], ['DEFAULT DATA', 'ALL', 'TABLE SCRIPT']";
    // Indexed by level, so the fullest list stands first.
    const std::string expected[] = {"[" + one + ", ['DATA EDITS']]",
                                    "[" + one + "]",
                                    "[" + two + "]",
                                    "[" + three + "]",
                                    "[" + four + "]",
                                    "[" + five + "]"};
    for (int level = 0; level <= 5; ++level) {
        Database::PASSWORD_ENABLE = level;
        const std::string got = roots(Database::getTreeRootsFilter());
        EXPECT_EQ(got, expected[level]) << level;
        EXPECT_EQ(got.find("'AI'"), std::string::npos);
    }
}

TEST_F(Access, ChangeUserByNormalisedCode) {
    Configuration::setCode(2, "Blue Sky-2");
    Configuration::setUser(2, "ENGINEER");
    Configuration::setCode(4, "blue sky 2");  // equal after normalising: level 2 wins
    Configuration::setCode(0, "root");

    struct Case {
        const char* typed;
        int level;
        const char* user;
        bool matches;
    };
    // The cases depend on their order. A failed code changes neither level nor user, so the two
    // after the first still show level 2, and the last one stays at the level 0 that ROOT! gave.
    // Case, spaces and punctuation do not count in a code, the number of a level is no code, and a
    // level without a user name is shown by its number.
    const Case cases[] = {
        {"  blue sky 2 ", 2, "ENGINEER", true},
        {"wrong", 2, "ENGINEER", false},
        {"", 2, "ENGINEER", false},
        {"ROOT!", 0, "LEVEL 0", true},
        {"2", 0, "LEVEL 0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Database::changeUser(c.typed), c.matches) << c.typed;
        EXPECT_EQ(Database::PASSWORD_ENABLE, c.level) << c.typed;
        EXPECT_EQ(Database::USER, c.user) << c.typed;
        // The user line reads the same either way; a wrong code says so on
        // a line of its own rather than looking like an accepted one.
        EXPECT_EQ(lastStatus(), QString(c.matches ? "" : "ACCESS CODE NOT RECOGNISED\n") +
                                    "CURRENT USER : " + c.user);
        EXPECT_EQ(Database::levelOfCode(c.typed),
                  c.matches ? std::optional<int>(c.level) : std::nullopt);
    }
}

TEST_F(Access, OfTwoLevelsWithOneCodeTheLowerWins) {
    for (int level = 0; level < Configuration::kLevels; ++level)
        Configuration::setCode(level, QStringLiteral("code %1").arg(level));
    EXPECT_EQ(Configuration::levelOfCode("CODE5"), 5);
    EXPECT_EQ(Configuration::levelOfCode("NONE"), std::nullopt);
    // Pairs tried at once and pairs tried one after the other.
    const std::pair<int, int> pairs[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}};
    for (const auto& [low, high] : pairs) {
        Configuration::setCode(low, "shared");
        Configuration::setCode(high, "shared");
        EXPECT_EQ(Configuration::levelOfCode("SHARED"), low) << low << " " << high;
        // Both levels get their own codes back, so that in the next round the shared code stands
        // at just the two levels of that pair.
        Configuration::setCode(low, QStringLiteral("code %1").arg(low));
        Configuration::setCode(high, QStringLiteral("code %1").arg(high));
    }
}

TEST_F(Access, CodesAndKeyStayOutOfSightInTheConfiguration) {
    EXPECT_THROW(Configuration::setCode(1, "12 34"), core::CommandError);
    Configuration::setCode(1, "Secret Word");
    const QByteArray file = readAll(Configuration::path());
    EXPECT_FALSE(file.toUpper().contains("SECRET")) << file.toStdString();
    EXPECT_FALSE(file.toUpper().contains("SECRETWORD"));
    EXPECT_TRUE(Configuration::hasCode(1));
    EXPECT_FALSE(Configuration::hasCode(3));
    EXPECT_TRUE(Configuration::codeMatches(1, "SECRETWORD"));
    // In Qt's permission bits the last two hex digits belong to group and others, so the mask
    // 0x0077 leaves the owner's rights out of the test.
    EXPECT_EQ(QFileInfo(Configuration::path()).permissions() & 0x0077, 0)
        << "group or others may read it";
}

TEST_F(Access, ChangingLevelRunsTheCleanUps) {
    Configuration::setCode(1, "one");
    Database::add_tag_to_Database(Value::makeList({"ADD", "MACHINE", "M1"}));
    Database::add_tag_to_Database(
        Value::makeList({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()}));
    // GONE was never added as a machine, so the change of level must drop this record and keep the
    // one of M1, for which a navigation entry must exist afterwards.
    Database::add_tag_to_Database(
        Value::makeList({"MACHINES", "GONE", "PUMP", "A_01_P_01", Value::makeDict()}));
    core::FrameDatabaseConfig::ITEM_SELECTED = "MACHINE";
    Database::changeUser("one");
    EXPECT_EQ(Database::get_root_matrix({"MACHINES"}).size(), 1u);
    EXPECT_FALSE(Database::get_root_matrix({"NAVIGATION", "MACHINES", "M1", "PUMP"}).empty());
}
