/*
 * Pins down the rules that other code may rely on when it compares, shares and edits stored
 * values. A table of pairs drives the equality checks, each pair tried in both directions. The
 * remaining Value tests show that a plain copy and its source hold one underlying object, that
 * deepCopy separates them, and that accessors throw a specific error type instead of converting.
 * The Dict tests cover insertion order and independent copies, with sizes chosen to reach both
 * internal representations.
 */
#include "core/store/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using core::Dict;
using core::Value;

TEST(Value, EqualityFollowsTheStoreRules) {
    struct Case {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // The two large-number rows guard against comparing by conversion to double. 9007199254740993
    // is 2^53 + 1, which a double cannot hold; converted, it rounds to 9007199254740992 and would
    // wrongly count as equal. The largest int64, 2^63 - 1, rounds up to 2^63 in the same way.
    const Case cases[] = {
        {"int and float", 1, 1.0, true},
        {"int and true", 1, true, true},
        {"float and false", 0.0, false, true},
        {"int and other float", 1, 1.5, false},
        {"text never equals a number", "1", 1, false},
        {"text and text", "a", "a", true},
        {"text case matters", "a", "A", false},
        {"none and none", Value(), Value(), true},
        {"none and zero", Value(), 0, false},
        {"none and empty text", Value(), "", false},
        {"large int and nearby float", std::int64_t{9007199254740993}, 9007199254740992.0, false},
        {"2^63 float and max int", std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0,
         false},
        {"nan is not equal to itself", std::nan(""), std::nan(""), false},
        {"lists pairwise", Value::makeList({1, "a"}), Value::makeList({1.0, "a"}), true},
        {"lists of other length", Value::makeList({1}), Value::makeList({1, 2}), false},
        {"list and dict", Value::makeList(), Value::makeDict(), false},
        {"dicts ignore key order", Value::makeDict({{"A", 1}, {"B", 2}}),
         Value::makeDict({{"B", 2}, {"A", 1}}), true},
        {"dicts with other values", Value::makeDict({{"A", 1}}), Value::makeDict({{"A", "1"}}),
         false},
        {"dicts with other keys", Value::makeDict({{"A", 1}}), Value::makeDict({{"B", 1}}), false},
        {"nested", Value::makeList({Value::makeDict({{"K", Value::makeList({true})}})}),
         Value::makeList({Value::makeDict({{"K", Value::makeList({1})}})}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Mixed-type comparison can take a different branch for each operand order, so symmetry is
        // checked separately.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << " (reversed)";
    }
}

TEST(Value, ListsAndDictsAreSharedByReference) {
    Value record = Value::makeList({"VIEWER DATA", "M1", Value::makeDict({{"SPEED", "NA"}})});
    Value copy = record;  // the same record, not a new one
    // The write goes through the list into the nested dict, so sharing has to hold at both levels
    // for record to see it.
    copy.at(2).dict().set("SPEED", "10");
    EXPECT_EQ(record.at(2).dict().at("SPEED"), Value("10"));
    EXPECT_TRUE(copy.sameObject(record));

    // The edit below is again made in the nested dict: a copy of the outer list alone would let
    // "20" show up in record.
    Value deep = record.deepCopy();
    deep.at(2).dict().set("SPEED", "20");
    EXPECT_EQ(record.at(2).dict().at("SPEED"), Value("10"));
    EXPECT_FALSE(deep.sameObject(record));
}

TEST(Value, AccessorsRefuseOtherTypes) {
    EXPECT_THROW(Value("x").toInt(), core::ValueTypeError);
    EXPECT_THROW(Value(1).text(), core::ValueTypeError);
    // A list of one has index 0 only, so 1 is the first index out of range.
    EXPECT_THROW(Value::makeList({1}).at(1), core::ValueIndexError);
    EXPECT_THROW(Value::makeDict().dict().at("K"), core::ValueKeyError);
}

TEST(Dict, KeepsFirstPlaceOfAKeyAcrossSizes) {
    // Both the scanned and the indexed representation keep insertion order.
    for (int size : {3, 40}) {
        Dict d;
        // Keys run downwards while values run upwards: for size 3 the entries are "3"=0, "2"=1,
        // "1"=2. Insertion order therefore differs from sorted order.
        for (int i = 0; i < size; ++i)
            d.set(QString::number(size - i), i);
        // Setting an existing key replaces its value in place; the size stays and the entry
        // remains at position 0.
        d.set(QString::number(size), "last");
        EXPECT_EQ(d.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(d.entryAt(0).first, QString::number(size));
        EXPECT_EQ(d.entryAt(0).second, Value("last"));
        EXPECT_TRUE(d.remove(QString::number(size)));
        EXPECT_FALSE(d.contains(QString::number(size)));
        EXPECT_EQ(d.entryAt(0).first, QString::number(size - 1));
        d.set("new", 1);
        EXPECT_EQ(d.keys().back(), QStringLiteral("new"));
        EXPECT_EQ(*d.find("new"), Value(1));
    }
}

TEST(Dict, CopiesFindTheirOwnKeysAfterEitherChanges) {
    // Large enough for a key index, which a copy shares until it gains a key.
    Dict original;
    for (int i = 0; i < 40; ++i)
        original.set(QString::number(i), i);
    ASSERT_TRUE(original.contains("39"));
    Dict copy = original;
    Dict assigned;
    assigned = original;
    copy.set("copy only", 1);
    original.set("original only", 2);
    // Removing the first key moves the later ones down by one, so "39" is found at 38 here but
    // still at 39 in copy.
    EXPECT_TRUE(original.remove("0"));
    assigned.set("39", "replaced");
    EXPECT_FALSE(original.contains("copy only"));
    EXPECT_FALSE(copy.contains("original only"));
    EXPECT_TRUE(copy.contains("0"));
    EXPECT_FALSE(original.contains("0"));
    EXPECT_EQ(*original.find("1"), Value(1));
    EXPECT_EQ(original.indexOf("39"), 38);
    EXPECT_EQ(copy.indexOf("39"), 39);
    // The copy began with keys "0" to "39" at positions 0 to 39, so its first new key lands at 40.
    EXPECT_EQ(copy.indexOf("copy only"), 40);
    EXPECT_EQ(*assigned.find("39"), Value("replaced"));
    EXPECT_FALSE(assigned.contains("copy only"));
    const Value deep = Value::makeDict(copy).deepCopy();
    copy.set("after the copy", 3);
    EXPECT_EQ(deep.dict().indexOf("copy only"), 40);
    EXPECT_FALSE(deep.dict().contains("after the copy"));
}
