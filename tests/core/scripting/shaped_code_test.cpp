/*
 * Checks that a piece put together with FilledText acts just as its finished text would, although
 * with caches on it can run from a shape, meaning code with markers where the values go. Each
 * piece is run without caches for reference and then with them, and log, error and row are
 * compared. The piece itself reports which way it ran, and facts() takes that report out before
 * the comparison. A second script in the same run lists the piece's values with their type,
 * identity and interning. The last test looks at shapes alone, without running Python.
 */
#include "core/log/frame_logs.h"
#include "core/scripting/filled_text.h"
#include "core/scripting/python_host.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using core::FilledText;
using core::FrameLogs;
using core::PythonHost;
using core::Value;

namespace {

// Tests here turn the caches off and on, and the switch outlives them, so TearDown turns it on
// again even after a test that stopped early.
class ShapedPieces : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        FrameLogs::ClearLog();
    }
    void TearDown() override {
        PythonHost::setCaches(true);
        CoreFixture::TearDown();
    }
};

// An atto-like piece: values between quotes and as literals, a comment
// naming them, and a statement after them that may fail. It logs whether
// it ran from its shape: then DATA is one of its code's constants.
FilledText piece(const QString& comment, const QString& name, const Value& data,
                 const QString& last) {
    // Fixed text goes in with add(). The other calls differ in how a value is written: inside a
    // comment, between quotes that the fixed text supplies, or as a whole literal.
    FilledText out;
    out.add(u"\n# ATTO ");
    out.addComment(comment);
    out.add(u"\nimport sys\nNAME = \"");
    out.addQuoted(name);
    out.add(u"\" \nOTHER = \"");
    // The same word also occurs inside DATA in the first case, which lets the listing show whether
    // equal strings are one object.
    out.addQuoted(QStringLiteral("PUMP"));
    out.add(u"\"  \nDATA = ");
    out.addLiteral(data);
    // Compiled from text, a list or dict is built by instructions and is no constant of the code,
    // so this logs False. Run from a shape, the value is itself a constant and it logs True.
    out.add(
        u" \nFrameLogs.AddLogStatusText('SHAPED ' + "
        u"str(type(DATA) in list(map(type, sys._getframe().f_code.co_consts))))\n");
    out.add(last);
    return out;
}

// Every value the piece made, by repr, type, which earlier one it is the
// same object as, and whether it is interned: what a script could see.
const char* const kDescribe =
    "def describe(v, seen, out):\n"
    "    same = [i for i, o in enumerate(seen) if o is v]\n"
    "    seen.append(v)\n"
    "    interned = isinstance(v, str) and sys.intern(v) is v\n"
    "    out.append((repr(v), type(v).__name__, same[:1], interned))\n"
    "    if isinstance(v, dict):\n"
    "        for k, x in v.items():\n"
    "            describe(k, seen, out)\n"
    "            describe(x, seen, out)\n"
    "    elif isinstance(v, list):\n"
    "        for x in v:\n"
    "            describe(x, seen, out)\n"
    "out = []\n"
    "describe([NAME, OTHER, DATA], [], out)\n"
    "FrameLogs.AddLogStatusText(repr(out))\n";

// The log without the line that tells the shape, the escape and its row;
// `shaped` gets that line's answer.
std::vector<std::string> facts(const core::RunText& text, bool* shaped) {
    FrameLogs::ClearLog();
    const core::ScriptEscape e = PythonHost::run(text);
    QStringList log = FrameLogs::LOG_TEXT.split("<---STATUS--->");
    *shaped = log.removeAll("SHAPED True\n") > 0;
    // Both answers are removed, as the runs compared may differ in this line and in no other.
    log.removeAll("SHAPED False\n");
    return {log.join("|").toStdString(), e.escaped ? "escaped" : "ran", e.errorRepr.toStdString(),
            std::to_string(e.row)};
}

}  // namespace

TEST_F(ShapedPieces, GiveWhatTheirTextGives) {
    // 251 lists deep: the empty one and 250 around it. Python's parser gives up on such nesting,
    // and the shape must not succeed where the text fails.
    Value nested = Value::makeList({});
    for (int depth = 0; depth < 250; ++depth)
        nested = Value::makeList({nested});
    // The lone surrogate has no UTF-8 form, so it can reach Python only as an escape.
    const QString odd = QStringLiteral("quote\" back\\ tab\t nl\n cr\r nul") + QChar(0) +
                        QStringLiteral(" é ") + QString::fromUcs4(U"\U0001F600", 1) +
                        QChar(0xD800) + QStringLiteral(" end");
    struct Case {
        const char* what;
        QString comment;
        QString name;
        Value data;
        QString last;
        bool shaped;
    };
    // 1, 1.0 and True are equal in Python, as are 0.0 and -0.0, so a careless merge of constants
    // would change a type or a sign. The texts that look like placeholders must come through as
    // plain values. In the last case the comment's second line becomes code, so the piece has to
    // be compiled from its text.
    const std::vector<Case> cases = {
        {"scalars, merged and interned as compiled",
         "LINE1_01_PMPA_01",
         "LINE1_01_PMPA_01",
         Value::makeDict({{"A", 1},
                          {"B", 1.0},
                          {"C", true},
                          {"D", nullptr},
                          {"E", -0.0},
                          {"F", 0.0},
                          {"G", std::numeric_limits<double>::infinity()},
                          {"H", std::nan("")},
                          {"I", Value::makeList({1, "PUMP", Value::makeList({"x y", "x y"}), 1.0})},
                          {"J", Value::makeDict({{"max", std::numeric_limits<long long>::max()},
                                                 {"min", std::numeric_limits<long long>::min()},
                                                 {"big", 123456789}})},
                          {"K", 123456789},
                          {"PUMP", "LINE1_01_PMPA_01"}}),
         {},
         true},
        {"texts a literal escapes",
         core::doubleQuotedBody(odd),
         odd,
         Value::makeList({QStringLiteral("'\"\"\"'''"), QString(QChar(0xDC00)), QString(), odd,
                          FilledText::placeholder(0), FilledText::placeholder(3)}),
         {},
         true},
        {"a failure on the piece's last line", "M1", "M1", Value::makeDict({{"A", 1}}),
         "DATA['missing']\n", true},
        {"a literal deeper than the parser goes", "M1", "M1", nested, {}, false},
        {"a comment over two lines", "TWO\nLINES", "M1", Value::makeDict({}), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::RunText text(QStringLiteral("X = 1\n"));
        text.appendFilled(piece(c.comment, c.name, c.data, c.last));
        text += QStringLiteral("\n");
        // The cut keeps the describing script out of the filled piece, so it does not affect
        // whether that runs from its shape.
        text.cut();
        text += QString::fromLatin1(kDescribe);
        // Starts as true so that the check after the first run proves that facts() has set it.
        bool shaped = true;
        PythonHost::setCaches(false);
        const auto whole = facts(text, &shaped);
        EXPECT_FALSE(shaped);
        PythonHost::setCaches(true);
        // Emptied so that the first run has no code in memory from the case before.
        PythonHost::clearCaches();
        EXPECT_EQ(facts(text, &shaped), whole) << "first";
        EXPECT_EQ(shaped, c.shaped);
        EXPECT_EQ(facts(text, &shaped), whole) << "again";
        PythonHost::clearCaches();
        EXPECT_EQ(facts(text, &shaped), whole) << "from disk";
        EXPECT_EQ(shaped, c.shaped);
    }
}

// A shape given to a run text keeps the code it had, however the piece
// grows after.
TEST(FilledTextShape, AShapeHandedOutStaysAsItWas) {
    FilledText piece;
    piece.add(u"A = ");
    piece.addLiteral(Value(1));
    piece.add(u"  # ");
    piece.addComment(QStringLiteral("one"));
    const auto first = piece.shape();
    // The literal leaves a numbered marker, while the comment leaves nothing at all: the code ends
    // after "# ", and only one value is counted below.
    const QString before = QStringLiteral("A = \"@CORVANE-VALUE-0@\"  # ");
    EXPECT_EQ(first->code(), before);
    piece.add(u"\nB = \"");
    // Asking again gives a shape with the added text, while the one handed out before keeps its
    // code.
    EXPECT_EQ(piece.shape()->code(), before + "\nB = \"");
    EXPECT_EQ(first->code(), before);
    piece.addQuoted(QStringLiteral("x"));
    piece.add(u"\"");
    EXPECT_EQ(first->code(), before);
    EXPECT_EQ(first->values.size(), 1u);
    const auto second = piece.shape();
    // Numbering goes on over the whole piece, so the quoted value is number 1 and stands between
    // the quotes of the fixed text.
    EXPECT_EQ(second->code(), before + "\nB = \"@CORVANE-VALUE-1@\"");
    EXPECT_EQ(second->values.size(), 2u);
    EXPECT_EQ(piece.text(), "A = 1  # one\nB = \"x\"");
}
