/*
 * Checks how two versions of a project are compared and how the differences are written as text.
 * The first test feeds lists of lines to the line diff alone; the others parse literal records,
 * pair them through diffRecords and compare the text that diffText makes of the result. Script
 * records pass through both layers, as their change is shown as an indented line diff. The
 * expected texts are exact, so a change of heading, spacing or order shows here.
 */
#include "core/exchange/project_diff.h"
#include "core/store/value_literal.h"

#include <gtest/gtest.h>

namespace {

QStringList lines(const char* text) {
    // Splitting an empty text would give one empty line, and the cases that start from or end in
    // nothing would then have a line to compare.
    return *text ? QString::fromUtf8(text).split(QLatin1Char('\n')) : QStringList{};
}

core::List records(const char* text) {
    core::List out;
    for (const QByteArray& line : QByteArray(text).split('\n')) {
        // The texts end in a newline, so split yields an empty last piece, which is no literal.
        if (!line.isEmpty())
            out.push_back(core::readLiteral(line));
    }
    return out;
}

}  // namespace

TEST(UnifiedLineDiff, HunksAsDiffWritesThem) {
    const struct {
        const char* name;
        const char* before;
        const char* after;
        const char* expected;
    } cases[] = {
        {"equal", "a\nb", "a\nb", ""},
        {"both empty", "", "", ""},
        {"from nothing", "", "a\nb", "@@ -0,0 +1,2 @@\n+a\n+b"},
        {"to nothing", "a", "", "@@ -1 +0,0 @@\n-a"},
        {"one line changed", "a\nb\nc", "a\nB\nc", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c"},
        {"insert keeps the common lines", "a\nc", "a\nb\nc", "@@ -1,2 +1,3 @@\n a\n+b\n c"},
        {"far apart changes make two hunks", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12",
         "0\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n13",
         "@@ -1,4 +1,4 @@\n-1\n+0\n 2\n 3\n 4\n@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+13"},
        {"near changes share a hunk", "1\n2\n3\n4\n5\n6\n7", "0\n2\n3\n4\n5\n6\n8",
         "@@ -1,7 +1,7 @@\n-1\n+0\n 2\n 3\n 4\n 5\n 6\n-7\n+8"},
        {"repeated lines", "x\nx\ny\nx", "x\ny\nx\nx", "@@ -1,4 +1,4 @@\n x\n-x\n y\n+x\n x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::unifiedLineDiff(lines(c.before), lines(c.after)).join(QLatin1Char('\n')),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(ProjectDiff, RepeatedKeysAndDerivedRecords) {
    // Two records of the same setting: the second is compared too.
    const core::List before = records(
        "['MACHINE SETTINGS', 'M1', 'V', '1']\n['MACHINE SETTINGS', 'M1', 'V', '2']\n"
        "['VIEWER DATA', 'M1', 'PUMP', 'T', {'A': '1'}]\n['NAVIGATION', 'X']\n"
        "['SOMETHING', 'NEW']\n");
    const core::List after = records(
        "['MACHINE SETTINGS', 'M1', 'V', '1']\n['MACHINE SETTINGS', 'M1', 'V', '3']\n"
        "['VIEWER DATA', 'M1', 'PUMP', 'T', {'A': '2'}]\n");
    // The changed VIEWER DATA and the dropped NAVIGATION record are absent from the result because
    // they are derived, while a record of unknown kind is listed with its literal.
    EXPECT_EQ(core::diffText(core::diffRecords(before, after)),
              "SETTINGS\n  ~ SETTING M1 V (2): '2' -> '3'\n"
              "OTHER RECORDS\n  - RECORD ['SOMETHING', 'NEW']\n");
    EXPECT_TRUE(core::diffRecords(after, after).equal());
    // 1 and 1.0 are equal in the store, but a file would change.
    EXPECT_FALSE(core::diffRecords(records("['CONFIGURATION', 'N', 1]"),
                                   records("['CONFIGURATION', 'N', 1.0]"))
                     .equal());
}

TEST(ProjectDiff, ManyRepeatsAndKeysThatLookNumberedKeepTheirOrder) {
    // Twelve values of one setting: "(10)" to "(12)" come before "(2)", as
    // keys are ordered by their text.
    QByteArray before;
    QByteArray after;
    for (int i = 1; i <= 12; ++i) {
        before += "['MACHINE SETTINGS', 'M1', 'V', '" + QByteArray::number(i) + "']\n";
        after += "['MACHINE SETTINGS', 'M1', 'V', '" +
                 QByteArray::number(i == 2 || i == 11 ? i * 100 : i) + "']\n";
    }
    // Added last but expected first, because M0 sorts before M1 whatever the order of the records.
    after += "['MACHINE SETTINGS', 'M0', 'V', 'new']\n";
    EXPECT_EQ(
        core::diffText(core::diffRecords(records(before.constData()), records(after.constData()))),
        "SETTINGS\n  + SETTING M0 V: 'new'\n  ~ SETTING M1 V (11): '11' -> '1100'\n"
        "  ~ SETTING M1 V (2): '2' -> '200'\n");
    // A script whose key already reads "(2)" meets the second of two ALL
    // scripts, numbered "(2)": both are still compared, the first with the
    // first, in the order of the records.
    const char* scripts =
        "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'a']\n['DEFAULT DATA', '(2)', 'ALL SCRIPT', 'b']\n"
        "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'c']\n";
    const char* changed =
        "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'a']\n['DEFAULT DATA', '(2)', 'ALL SCRIPT', 'b']\n"
        "['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'C']\n";
    // Pairing 'b' with 'c' would make even two identical lists differ.
    EXPECT_TRUE(core::diffRecords(records(scripts), records(scripts)).equal());
    EXPECT_EQ(core::diffText(core::diffRecords(records(scripts), records(changed))).toStdString(),
              "SCRIPTS\n  ~ ALL SCRIPT (2)\n      @@ -1 +1 @@\n      -c\n      +C\n");
}
