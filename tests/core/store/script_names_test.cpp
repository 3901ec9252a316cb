#include "core/store/script_names.h"
#include "core/generation/generator_engine.h"
#include "core/mapping/mapping_script.h"
#include "core/mapping/mapscripts.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "support/core_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using core::Database;
using core::Value;

TEST(ScriptNames, TheRuleAcceptsWhatThePartsMakeAndNothingThatIsCode) {
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {"PUMP", true},
        {"PUMP_A2", true},
        {"STRASSE", true},
        {QString::fromUtf8("MOTÖR"), true},
        {QString::fromUtf8("ΑΝΤΛΙΑ"), true},  // Greek capitals
        {"lower_case", true},                 // files may hold them; the language takes them
        {"", false},
        {"1X", false},
        {"_X", false},  // the normalisation never begins with "_"
        {"X Y", false},
        {"X-Y", false},
        {"X=0;import os;os.system(\"touch PWNED\")#", false},
        {"X\nimport os", false},
        {"None", false},
        {"lambda", false},
        {"True", false},
        {"NONE", true},  // upper-cased keywords are names
        {"match", true},
        {QString::fromUtf8("ＡＢ"), false},  // full-width: the language reads AB
        {QString::fromUtf8("X²"), false},    // kept by the normalisation, no name
        {QString::fromUtf8("XⅫ"), false},    // read as XXII
        {QString::fromUtf8("ﬁ"), false},     // a ligature is two letters to the language
        {QString::fromUtf8("Xⸯ"), false},    // U+2E2F, a letter the language refuses
        {QString::fromUtf8("İ"), false},     // its lower case holds a combining mark
        {QStringLiteral("X") + QChar(0xd800), false},
        {QString::fromUcs4(U"\U00010400"), true},  // a letter beyond the BMP
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::isScriptName(c.name), c.accepted) << c.name.toStdString();

    // Whatever the rule accepts, the language reads as a plain name that
    // stays itself, and so does the lower-case form behind data_ and
    // setting_: asked of the build's interpreter.
    QStringList accepted;
    for (const auto& c : cases) {
        if (c.accepted)
            accepted << c.name << QStringLiteral("data_") + c.name.toLower();
    }
    QProcess python;
    python.start(CORVANE_PYTHON3,
                 {"-c",
                  "import sys, keyword, unicodedata\n"
                  "for n in sys.stdin.read().split('\\n'):\n"
                  "    ok = n.isidentifier() and not keyword.iskeyword(n) and "
                  "unicodedata.normalize('NFKC', n) == n\n"
                  "    print(n.encode('unicode_escape').decode() if not ok else 'ok')\n"});
    ASSERT_TRUE(python.waitForStarted());
    python.write(accepted.join('\n').toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    const QStringList verdicts = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    EXPECT_EQ(verdicts.count("ok"), accepted.size()) << verdicts.join(' ').toStdString();
}

namespace {

class AssemblyGuard : public CoreFixture {};

}  // namespace

// The runs refuse earlier; here the names reach the assembly directly and
// must still never be pasted.
TEST_F(AssemblyGuard, EveryPlaceThatPastesANameRefusesOneThatIsNot) {
    const QString hostile = "X=0;open('PWNED','w')#";
    Database::add_tag_to_Database(Value::makeList({"ADD", "COMPONENT", hostile}));
    Database::add_tag_to_Database(Value::makeList({"ADD", "DATA", "SPEED"}));
    auto refuses = [](const std::function<void()>& assemble) {
        try {
            assemble();
        } catch (const core::CommandError& e) {
            return e.message().startsWith("NOT A NAME SCRIPTS CAN USE: COMPONENT") ||
                   e.message().startsWith("RUN REFUSED - RENAME FIRST: COMPONENT 1");
        }
        return false;
    };
    EXPECT_TRUE(refuses([] { core::FrameGenerator::getHeaderConstants(); }));
    EXPECT_TRUE(refuses([] { core::FrameGenerator::getAttoHeaderLowercase(); }));
    EXPECT_TRUE(refuses([&] { core::FrameMapscripts::tableScriptHeader({hostile}); }));
    EXPECT_TRUE(refuses([&] { core::FrameMapscripts::assignmentAttempt(hostile, "SPEED", "1"); }));
    EXPECT_TRUE(refuses([] { core::FrameMapscripts::UpdateAllScriptTableDicts(); }));
    const core::List none;
    core::MappingScriptInput input{"M1", {hostile}, {}, Value::makeDict(), &none, &none, &none};
    EXPECT_TRUE(refuses([&] { core::assembleMappingScript(input); }));
    EXPECT_FALSE(QFile::exists("PWNED"));
}
