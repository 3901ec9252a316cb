/*
 * Checks the static store behind Database: records are filed by their first field, found by a root
 * of leading fields, replaced under a root and handed out as the stored objects. Reading can
 * itself add a kind to the store, so the order of calls shows in the result. The last test covers
 * the clean-up of typed names, which does not depend on the store.
 */
#include "core/store/database.h"
#include "core/store/value_literal.h"

#include <gtest/gtest.h>

using core::Database;
using core::List;
using core::Value;

namespace {

// Reset on both sides, so that a test neither sees records left by others nor leaves its own.
// Comparing the written store checks the order of kinds and records as well as their values.
class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override { Database::reset(); }
    void TearDown() override { Database::reset(); }

    static Value rec(std::initializer_list<Value> fields) { return Value::makeList(fields); }
    static std::string store() { return core::writeLiteral(Database::list_of_tags).toStdString(); }
};

}  // namespace

TEST_F(DatabaseTest, ReplacePutsTheMatrixFirstThenTheOthers) {
    const Value a1 = rec({"A", "x", 1}), b1 = rec({"A", "y", 1});
    const Value a2 = rec({"A", "x", 2}), b2 = rec({"A", "y", 2});
    for (const Value& r : {a1, b1, a2, b2})
        Database::add_tag_to_Database(r);
    const Value r1 = rec({"A", "x", "r1"}), r2 = rec({"A", "x", "r2"});

    // The root matches a1 and a2, so r1 and r2 replace them in front, and b1 and b2 follow in
    // their old order.
    Database::replace_root_matrix({"A", "x"}, {r1, r2});
    const List all = Database::get_root_matrix({"A"});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[0].sameObject(r1));
    EXPECT_TRUE(all[1].sameObject(r2));
    EXPECT_TRUE(all[2].sameObject(b1));
    EXPECT_TRUE(all[3].sameObject(b2));

    // An empty matrix deletes what is under the root.
    Database::replace_root_matrix({"A", "x"}, {});
    EXPECT_EQ(store(), "{'A': [['A', 'y', 1], ['A', 'y', 2]]}");

    // A whole record as root moves that record to the front of its kind.
    Database::replace_root_matrix(b2.list(), {b2});
    EXPECT_EQ(store(), "{'A': [['A', 'y', 2], ['A', 'y', 1]]}");

    // Records go under the root's kind whatever their own first field.
    Database::replace_root_matrix({"B"}, {rec({"Z", 1})});
    EXPECT_EQ(store(), "{'A': [['A', 'y', 2], ['A', 'y', 1]], 'B': [['Z', 1]]}");
}

TEST_F(DatabaseTest, RootMatchingByLengthAndValueEquality) {
    const Value k = rec({"K", "a"});
    const Value numeric = rec({"N", 1.0, "p"});
    const Value boolean = rec({"N", true, "q"});
    const Value text = rec({"N", "1", "r"});
    for (const Value& r : {k, numeric, boolean, text})
        Database::add_tag_to_Database(r);

    // A root longer than the record cannot match it, even when the record's fields all agree.
    EXPECT_TRUE(Database::get_root_matrix({"K", "a", "b"}).empty());
    EXPECT_EQ(Database::get_root_matrix({"K"}).size(), 1u);
    // Fields compare as in Python: 1 equals 1.0 and True but not the text "1".
    const List ones = Database::get_root_matrix({"N", 1});
    ASSERT_EQ(ones.size(), 2u);
    EXPECT_TRUE(ones[0].sameObject(numeric));
    EXPECT_TRUE(ones[1].sameObject(boolean));
    EXPECT_EQ(Database::get_root_list({"N"}, 2), (List{"p", "q", "r"}));
    // The records have three fields, so 2 is the last valid index.
    EXPECT_THROW(Database::get_root_list({"N"}, 3), core::ValueIndexError);
}

// Both readers add the missing kind with an empty list. Index 3 raises nothing here, since there
// is no record to take it from.
TEST_F(DatabaseTest, ReadingAnUnknownKindCreatesItAtTheEnd) {
    Database::add_tag_to_Database(rec({"ADD", "MACHINE", "M1"}));
    EXPECT_TRUE(Database::get_root_matrix({"LIBRARY"}).empty());
    EXPECT_TRUE(Database::get_root_list({"GENESCRIPTS", "G"}, 3).empty());
    EXPECT_EQ(store(), "{'ADD': [['ADD', 'MACHINE', 'M1']], 'LIBRARY': [], 'GENESCRIPTS': []}");
}

TEST_F(DatabaseTest, RecordsHandedOutAreTheStoredObjects) {
    Database::add_tag_to_Database(
        rec({"VIEWER DATA", "M1", "PUMP", "T", Value::makeDict({{"SPEED", "NA"}})}));
    // The change is made through a record from one call and seen through another, so callers must
    // not edit records they mean to leave alone.
    Database::get_root_matrix({"VIEWER DATA", "M1"})[0].at(4).dict().set("SPEED", "10");
    EXPECT_EQ(Database::get_root_matrix({"VIEWER DATA"})[0].at(4).dict().at("SPEED"), Value("10"));

    Database::add_tag_to_Database_temp(rec({"ADD", "DATA", "SPEED"}));
    EXPECT_EQ(core::writeLiteral(Database::list_of_tags_temp).toStdString(),
              "{'ADD': [['ADD', 'DATA', 'SPEED']]}");
    // Asked with contains(), because get_root_matrix would create the kind it looks for.
    EXPECT_FALSE(Database::list_of_tags.dict().contains("ADD"));
}

// Digits and underscores go while no letter has come, and later ones stay: "12 ab-c_d 9" loses
// "12", the blanks and the hyphen and becomes "ABC_D9". Upper case can lengthen a name, as the
// sharp s becomes "SS", and a name without a letter ends up empty.
TEST(FilterConstantName, NormalisesTypedNames) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"12 ab-c_d 9", u"ABC_D9"},
        {u"_x1", u"X1"},
        {u"Motor speed", u"MOTORSPEED"},
        {u"--9", u""},
        {u"", u""},
        {u"123", u""},
        {u"a b", u"AB"},
        {u"stra\u00dfe", u"STRASSE"},
        {u"\u00e9t\u00e9 \u00bd", u"\u00c9T\u00c9\u00bd"},  // a numeric character is kept
        {u"pump.v2 (main)", u"PUMPV2MAIN"},
        {u"\u0661\u0662x\u0663", u"X\u0663"},  // Arabic-Indic digits before the letter go
        {u"\U00010400z", u"\U00010400Z"},      // non-BMP letter
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Database::filterConstantName(QString::fromUtf16(input)),
                  QString::fromUtf16(expected))
            << QString::fromUtf16(input).toStdString();
    }
}
