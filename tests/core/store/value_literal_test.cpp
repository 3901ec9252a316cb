/*
 * Checks the reader and writer of Python-style literals against fixed tables, with no interpreter
 * needed. Values are written and compared with the exact text expected; the reader also gets
 * looser forms the writer does not produce and must return the right value and type. Text outside
 * the grammar must raise a LiteralError with line, column and reason. The last tests press on deep
 * nesting, numbers of 100000 digits and texts that may share storage.
 */
#include "core/store/value_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using core::LiteralError;
using core::readLiteral;
using core::Value;
using core::writeLiteral;

namespace {

// Reads up to the first null unit, so a text holding U+0000 cannot be built this way; the writer's
// table joins QChars for that one.
QString u(const char16_t* s) {
    return QString::fromUtf16(s);
}

}  // namespace

TEST(LiteralWriter, WritesPythonReprOfEveryType) {
    struct Case {
        Value value;
        std::string literal;
    };
    // The rules behind the rows: an exponent appears below 1e-4 and from 1e16, so
    // 9999999999999998.0 stays plain and 1e16 becomes 1e+16. Single quotes are used unless the
    // text holds a single quote and no double one. Characters Python does not count as printable,
    // such as U+00A0 and U+00AD, are escaped, while é stays as it is.
    const Case cases[] = {
        {Value(), "None"},
        {true, "True"},
        {false, "False"},
        {0, "0"},
        {-42, "-42"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {2.5, "2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789.125, "123456789.125"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.25e-7, "-1.25e-07"},
        {1e100, "1e+100"},
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"both ' and \"", "'both \\' and \"'"},
        {"back\\slash", "'back\\\\slash'"},
        {"line1\nline2\r\tend", "'line1\\nline2\\r\\tend'"},
        {QString(QChar(0)) + QChar(0x1f) + QChar(0x7f), "'\\x00\\x1f\\x7f'"},
        {u(u"caf\u00e9 \u00a0 \u00ad"), "'café \\xa0 \\xad'"},
        {u(u"\u2028\u200b\ue000\u0378"), "'\\u2028\\u200b\\ue000\\u0378'"},
        {u(u"\u4e2d\u6587 \U0001F600"), "'中文 😀'"},
        {u(u"\U000E0001\U0010FFFF"), "'\\U000e0001\\U0010ffff'"},
        {QString(QChar(0xd800)), "'\\ud800'"},
        {Value::makeList(), "[]"},
        {Value::makeDict(), "{}"},
        {Value::makeList({"ADD", "MACHINE", "M1"}), "['ADD', 'MACHINE', 'M1']"},
        {Value::makeDict({{"ADD", Value::makeList({Value::makeList({"ADD", "MACHINE", "M1"})})}}),
         "{'ADD': [['ADD', 'MACHINE', 'M1']]}"},
        {Value::makeDict({{"B", 1}, {"A", 2}}), "{'B': 1, 'A': 2}"},
        {Value::makeList(
             {Value::makeList(), Value::makeDict({{"k", Value::makeList({1.5, Value()})}})}),
         "[[], {'k': [1.5, None]}]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeLiteral(c.value).toStdString(), c.literal);
    }
}

TEST(LiteralWriter, NonFiniteFloatsStayReadable) {
    const Value inf = std::numeric_limits<double>::infinity();
    // Infinity is written as a number too large for a double, which overflows back to infinity
    // when read. NaN has no such number and becomes None, so it does not come back as a float.
    EXPECT_EQ(writeLiteral(inf), "1e999");
    EXPECT_EQ(writeLiteral(-std::numeric_limits<double>::infinity()), "-1e999");
    EXPECT_EQ(readLiteral(writeLiteral(inf)).toFloat(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(writeLiteral(std::nan("")), "None");
}

TEST(LiteralReader, ReadsEveryTypeAndWhatTheWriterDoesNotProduce) {
    struct Case {
        std::string literal;
        Value value;
    };
    // Unknown escapes keep their backslash, and so do \a and \0, which Python would decode; an
    // upper-case \X is not \x. -0 is the integer 0, and a row of zeros is allowed although 007 is
    // refused further down.
    const Case cases[] = {
        {"['t', 1, 2.5, True, None, [], {}]",
         Value::makeList({"t", 1, 2.5, true, Value(), Value::makeList(), Value::makeDict()})},
        {"[1, 2,]", Value::makeList({1, 2})},
        {"{'a': 1,}", Value::makeDict({{"a", 1}})},
        {" \t\r\n[ 1 ,\n 2 ]\n\n", Value::makeList({1, 2})},
        {"\"double\"", "double"},
        {"'\\'\\\"\\\\\\n\\r\\t'", "'\"\\\n\r\t"},
        {"'\\x41\\u00e9\\U0001F600\\XFF'", u(u"A\u00e9\U0001F600\\XFF")},
        {"'\\xAb\\uABCD'", u(u"\u00ab\uabcd")},
        {"'\\q\\a\\0'", "\\q\\a\\0"},
        {"'caf\xc3\xa9'", u(u"caf\u00e9")},
        {"+7", 7},
        {"-0", 0},
        {"000", 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"1E3", 1000.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"1e-999", 0.0},
        {"{'k': 1, 'j': 2, 'k': 3}", Value::makeDict({{"k", 3}, {"j", 2}})},
    };
    for (const Case& c : cases) {
        Value v;
        ASSERT_NO_THROW(v = readLiteral(c.literal)) << c.literal;
        EXPECT_EQ(v, c.value) << c.literal;
        // Checked apart from the value, so that an integer 0 cannot stand in for 0.0 whatever
        // equality makes of them.
        EXPECT_EQ(v.type(), c.value.type()) << c.literal;
    }
    // A repeated key keeps the place of its first appearance.
    EXPECT_EQ(readLiteral(std::string("{'k': 1, 'j': 2, 'k': 3}")).dict().keys(),
              (QStringList{"k", "j"}));
    EXPECT_EQ(readLiteral(std::string("-0.0")).toFloat(), 0.0);
    // -0.0 == 0.0 holds, so it takes the sign bit to show that the minus was kept.
    EXPECT_TRUE(std::signbit(readLiteral(std::string("-0.0")).toFloat()));
}

TEST(LiteralReader, RejectsEverythingElseWithAPosition) {
    struct Case {
        std::string literal;
        int line;
        int column;
        const char* expected;  // part of the message
    };
    // Positions count from 1, in characters: in ['é', bad] the word is at column 7, though é takes
    // two bytes. A list cut short is reported just past its end, as column 6 for the five
    // characters of [1, 2, but an unclosed quote points to where it opened and a bad escape to its
    // backslash. The bytes ed a0 80 would encode a surrogate, which is not valid UTF-8.
    const Case cases[] = {
        {"", 1, 1, "expected a value"},
        {"   \n  ", 2, 3, "expected a value"},
        {"[1, 2] x", 1, 8, "expected the end of the text"},
        {"[1, 2", 1, 6, "expected ',' or ']'"},
        {"[1 2]", 1, 4, "expected ',' or ']'"},
        {"[,]", 1, 2, "expected a value"},
        {"[1,,]", 1, 4, "expected a value"},
        {"]", 1, 1, "expected a value"},
        {"{1: 2}", 1, 2, "expected a text key"},
        {"{'a' 2}", 1, 6, "expected ':'"},
        {"{'a': 1 'b': 2}", 1, 9, "expected ',' or '}'"},
        {"{'a': }", 1, 7, "expected a value"},
        {"true", 1, 1, "the word 'true'"},
        {"__import__('os')", 1, 1, "the word '__import__'"},
        {"1 + 2", 1, 3, "expected the end of the text"},
        {"(1, 2)", 1, 1, "expected a value"},
        {"'open", 1, 1, "text not closed"},
        {"'two\nlines'", 1, 1, "text not closed"},
        {"'\\x4'", 1, 2, "expected 2 hexadecimal digits"},
        {"'\\u12G4'", 1, 2, "expected 4 hexadecimal digits"},
        {"'\\U00110000'", 1, 2, "beyond U+10FFFF"},
        {"'\xff'", 1, 2, "invalid UTF-8"},
        {"'\xed\xa0\x80'", 1, 2, "invalid UTF-8"},
        {"007", 1, 1, "may not begin with 0"},
        {"0x10", 1, 2, "expected the end of the number"},
        {"1e", 1, 2, "exponent"},
        {"1.2.3", 1, 4, "expected the end of the number"},
        {"-", 1, 1, "expected a number"},
        {"99999999999999999999", 1, 1, "64-bit range"},
        {"['é', bad]", 1, 7, "the word 'bad'"},
        {"[\n  1,\n  @]", 3, 3, "found '@'"},
    };
    for (const Case& c : cases) {
        try {
            readLiteral(c.literal);
            ADD_FAILURE() << "accepted: " << c.literal;
        } catch (const LiteralError& e) {
            EXPECT_EQ(e.line(), c.line) << c.literal << " -> " << e.what();
            EXPECT_EQ(e.column(), c.column) << c.literal << " -> " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.literal << " -> " << e.what();
        }
    }
}

TEST(LiteralReader, DeepNestingAndHugeInputsFailCleanly) {
    // A reader that recursed without a limit would run out of stack here. The brackets are never
    // closed either, so the point is that a LiteralError ends the reading and not a crash.
    const std::string deep(1'000'000, '[');
    EXPECT_THROW(readLiteral(deep), LiteralError);
    const std::string deepDicts = [] {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += "{'a': ";
        return s;
    }();
    EXPECT_THROW(readLiteral(deepDicts), LiteralError);

    // Nesting up to the limit still reads and writes back the same.
    const std::string ok =
        std::string(core::kMaxLiteralDepth, '[') + std::string(core::kMaxLiteralDepth, ']');
    EXPECT_EQ(writeLiteral(readLiteral(ok)).toStdString(), ok);

    const std::string hugeFloat = "1" + std::string(100000, '0') + ".5";
    EXPECT_EQ(readLiteral(hugeFloat).toFloat(), std::numeric_limits<double>::infinity());
    // The same digits without .5 form an integer, which has no infinity to fall back on and is
    // refused as out of range.
    EXPECT_THROW(readLiteral("1" + std::string(100000, '0')), LiteralError);
}

TEST(LiteralReader, ReadsTextsWithoutSharingMutableState) {
    // Equal short texts may share storage; changing one must not change another.
    Value v = readLiteral(std::string("['NA', 'NA']"));
    QString first = v.at(0).text();
    // The copy detaches on append, so v may change only through the write back into slot 0.
    first.append("X");
    v.at(0) = first;
    EXPECT_EQ(v.at(1), Value("NA"));
}
