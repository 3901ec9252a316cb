/*
 * Proves that the tokens Generator makes and reads follow the Fernet format, by exchanging them
 * with Python's cryptography package and by round trips within the program. Python gets the test
 * key as kKeyText through the snippet, while Generator uses the key it holds. Tokens are never
 * compared with each other, as Fernet puts a random vector and the time into each one; the tests
 * compare the decrypted text or its hash.
 */
#include "core/files/generator.h"
#include "core/store/command_error.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QCryptographicHash>
#include <QProcess>

using core::CommandError;
using core::Generator;

namespace {

// Runs a snippet of Python with the test key; returns standard output.
QByteArray python(const QString& code, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(CORVANE_PYTHON3), {"-c", code});
    p.write(input);
    // The snippets read standard input to its end, so with the channel left open Python would wait
    // and the run would hit the 60 second limit.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

}  // namespace

using Fernet = CoreFixture;

TEST_F(Fernet, TokensInteroperateWithPythonCryptography) {
    const QString text =
        QStringLiteral("{'ADD': [['ADD', 'MACHINE', 'M1']]} caf\u00e9 \U0001F600\n");
    const QString prelude =
        QStringLiteral("import sys\nfrom cryptography.fernet import Fernet\nf = Fernet(b'%1')\n")
            .arg(QString::fromLatin1(kKeyText));

    // Made here, read by Python.
    const QString ours = Generator::encodeString(text);
    EXPECT_FALSE(ours.contains('\n'));
    EXPECT_EQ(QString::fromUtf8(
                  python(prelude + "sys.stdout.buffer.write(f.decrypt(sys.stdin.buffer.read()))",
                         ours.toLatin1())),
              text);

    // Made by Python, read here, also with line breaks inside the token.
    QByteArray theirs = python(
        prelude + "sys.stdout.buffer.write(f.encrypt(sys.stdin.buffer.read()))", text.toUtf8());
    EXPECT_EQ(Generator::decodeString(QString::fromLatin1(theirs)), text);
    // Twenty characters in is well inside the token, so line ends must be dropped anywhere and not
    // just trimmed.
    theirs.insert(20, "\r\n");
    theirs.append("\n");
    EXPECT_EQ(Generator::decodeString(QString::fromLatin1(theirs)), text);
}

TEST_F(Fernet, RefusesAnythingButAnIntactTokenOfTheKey) {
    const QByteArray token = Generator::encodeBytes("some project text");
    QByteArray tampered = token;
    // Picks a character that surely differs. Base64 character 40 starts at byte 30, which lies in
    // the encrypted text behind the 25 bytes of version, time and vector, so it is the signature
    // that must catch the change.
    tampered[40] = tampered[40] == 'A' ? 'B' : 'A';
    // Cutting 8 characters removes two whole base64 groups, so the rest still decodes and the
    // damage must be found later. 60 characters hold 45 bytes, fewer than the 57 a token needs
    // besides its text. 200 times 'A' is sound base64 for 150 zero bytes, which lack the version
    // byte 0x80.
    const QByteArray cases[] = {
        tampered,
        token.left(token.size() - 8),
        token.left(60),
        "",
        "not a token at all",
        "{'ADD': [['ADD', 'MACHINE', 'M1']]}",
        QByteArray(200, 'A'),
    };
    for (const QByteArray& c : cases) {
        EXPECT_THROW(Generator::decodeBytes(c), CommandError) << c.left(40).toStdString();
    }

    core::Generator::DECODE_KEY = QByteArray(32, 'k');  // another installation's key
    EXPECT_THROW(Generator::decodeBytes(token), CommandError);
}

TEST_F(Fernet, MissingKeySaysWhatToDo) {
    QFile::remove(core::Configuration::path());
    // The key in memory has to go as well as the file, or encoding could use the key already
    // loaded.
    core::Generator::DECODE_KEY.clear();
    try {
        Generator::encodeString("x");
        FAIL() << "encoded without a key";
    } catch (const CommandError& e) {
        EXPECT_TRUE(e.message().contains("config init")) << e.what();
    }
}

TEST_F(Fernet, LargeTextsAndStoresMadeSideBySideReadBackWhole) {
    // A store over several pieces (pieces are cut between list elements),
    // lengths around the cipher's and base64's block sizes, and a text of
    // other shape.
    auto store = [](int records, int width) {
        core::List rows;
        for (int i = 0; i < records; ++i) {
            rows.push_back(
                core::Value::makeList({"MACHINES", "M1", "PUMP", QStringLiteral("A_%1_P_01").arg(i),
                                       QString(width + i % 17, QChar(u'\u00e9'))}));
        }
        return core::Value::makeDict({{"ADD", core::Value::makeList()},
                                      {"MACHINES", core::Value::makeList(std::move(rows))},
                                      {"CONFIGURATION", "x"}});
    };
    const core::Value values[] = {store(0, 0), store(3, 1), store(60000, 40), store(70001, 33),
                                  core::Value("just a text")};
    for (const core::Value& v : values) {
        const QByteArray text = core::writeLiteral(v);
        SCOPED_TRACE(text.size());
        EXPECT_EQ(Generator::decodeBytes(Generator::encodeValue(v)), text);
        EXPECT_EQ(Generator::decodeBytes(Generator::encodeBytes(text)), text);
        QByteArray joined;
        // A piece lost, doubled or delivered out of order would show in the joined text.
        core::writeLiteralPieces(v, 7, [&joined](QByteArray&& piece) { joined += piece; });
        EXPECT_EQ(joined, text);
    }
    // Python reads a large one too.
    const QByteArray text = core::writeLiteral(store(60000, 40));
    // Stops the test if the sample ever shrinks, as a small token would not show that Python reads
    // a large one.
    ASSERT_GT(text.size(), 4 * 1024 * 1024);
    // Python returns a hash instead of megabytes of text; trimmed removes the newline that print
    // adds.
    EXPECT_EQ(python(QStringLiteral("import sys, hashlib\nfrom cryptography.fernet import Fernet\n"
                                    "f = Fernet(b'%1')\n"
                                    "print(hashlib.sha256(f.decrypt(sys.stdin.buffer.read()))"
                                    ".hexdigest())")
                         .arg(QString::fromLatin1(kKeyText)),
                     Generator::encodeValue(store(60000, 40)))
                  .trimmed(),
              QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}
