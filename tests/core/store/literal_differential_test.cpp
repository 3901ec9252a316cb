// Writes thousands of random values and compares each text with what CPython's
// repr gives for the same value, then reads both back.
#include "core/store/value_literal.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using core::Value;

namespace {

// Draws values from one seeded engine. Each draw builds the Value and a JSON description side by
// side, so the oracle can rebuild the same value without passing through the writer under test.
// Adding, removing or reordering a draw changes what the seed yields from there on.
class RandomValues {
  public:
    explicit RandomValues(std::uint64_t seed) : rng_(seed) {}

    // A value together with its neutral description for the oracle.
    std::pair<Value, QJsonObject> any(int depth) {
        // At depth 0 only kinds 0 to 5 can come up, which ends the recursion: any(3) nests at most
        // three containers around a plain value.
        const int kind = pick(depth > 0 ? 9 : 6);
        switch (kind) {
            case 0:
                return {Value(), QJsonObject{{"n", 0}}};
            case 1: {
                const bool b = pick(2) == 1;
                return {b, QJsonObject{{"b", b}}};
            }
            case 2: {
                const std::int64_t i = integer();
                // Sent as text because a JSON number may pass through a double, which is exact
                // only up to 2^53, while integer() reaches both ends of the 64-bit range.
                return {Value(static_cast<long long>(i)), QJsonObject{{"i", QString::number(i)}}};
            }
            case 3: {
                const double d = floating();
                return {d, QJsonObject{{"f", hexFloat(d)}}};
            }
            case 4:
            case 5: {
                auto [s, cps] = text();
                return {s, QJsonObject{{"s", cps}}};
            }
            case 6:
            case 7: {
                core::List items;
                QJsonArray described;
                for (int n = pick(5); n > 0; --n) {
                    auto [v, d] = any(depth - 1);
                    items.push_back(v);
                    described.append(d);
                }
                return {Value::makeList(std::move(items)), QJsonObject{{"l", described}}};
            }
            default: {
                core::Dict dict;
                QJsonArray described;
                for (int n = pick(5); n > 0; --n) {
                    auto [key, cps] = text();
                    // A repeated key is skipped before its value is drawn, so it enters neither
                    // side and the dict may end up with fewer entries than n.
                    if (dict.contains(key))
                        continue;
                    auto [v, d] = any(depth - 1);
                    dict.set(key, v);
                    // Pairs in an array, since QJsonObject sorts its keys while the literal shows
                    // them in insertion order.
                    described.append(QJsonArray{cps, d});
                }
                return {Value::makeDict(std::move(dict)), QJsonObject{{"d", described}}};
            }
        }
    }

  private:
    std::mt19937_64 rng_;

    // The result is 0 to n - 1, so n must be above zero. A plain remainder of the engine's output
    // gives the same numbers with every standard library, which std::uniform_int_distribution does
    // not promise.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

    std::int64_t integer() {
        switch (pick(4)) {
            case 0:
                return pick(2000) - 1000;
            case 1:
                return std::numeric_limits<std::int64_t>::min() + pick(3);
            case 2:
                return std::numeric_limits<std::int64_t>::max() - pick(3);
            default:
                return static_cast<std::int64_t>(rng_());
        }
    }

    double floating() {
        // Powers of ten where the notation switches, and their neighbours.
        static const double kEdges[] = {1e-4,
                                        1e-5,
                                        1e15,
                                        1e16,
                                        1e17,
                                        1.0,
                                        0.1,
                                        1e22,
                                        5e-324,
                                        2.2250738585072014e-308,
                                        1.7976931348623157e308};
        double d = 0;
        switch (pick(5)) {
            case 0: {
                d = kEdges[pick(std::size(kEdges))];
                // Up to three steps to adjacent doubles, each in a direction of its own. One step
                // down from 1e16 gives 9999999999999998.0, which repr still writes without an
                // exponent.
                for (int steps = pick(4); steps > 0; --steps) {
                    d = std::nextafter(d, pick(2) ? 0.0 : std::numeric_limits<double>::infinity());
                }
                if (std::isinf(d))
                    d = std::numeric_limits<double>::max();  // repr writes inf
                break;
            }
            case 1:
                d = pick(100000) * std::pow(10.0, pick(40) - 20);
                break;
            case 2:
                // The shift leaves 53 bits, as many as a double's significand holds, so the cast
                // does not round and the value can need all 17 digits.
                d = std::ldexp(static_cast<double>(rng_() >> 11), pick(200) - 100);
                break;
            case 3:
                // Eighths are exact in binary and give short texts, up to 124.875. The extra share
                // of zeros feeds the sign change below, which makes -0.0.
                d = pick(3) == 0 ? 0.0 : static_cast<double>(pick(1000)) / 8.0;
                break;
            default: {
                do {
                    // NaN and the infinities are drawn again, because repr writes nan and inf
                    // where the writer has None and 1e999.
                    d = std::bit_cast<double>(rng_());
                } while (!std::isfinite(d));
            }
        }
        return pick(2) ? -d : d;
    }

    char32_t character() {
        switch (pick(8)) {
            case 0:
                return static_cast<char32_t>(0x20 + pick(0x5f));  // printable ASCII
            case 1:
                return static_cast<char32_t>(pick(0x20));  // controls
            case 2:
                return static_cast<char32_t>(0x7f + pick(0x81));  // DEL, C1, Latin-1
            case 3: {
                static const char32_t kSpecial[] = {'\'',   '"',    '\\',   0x2028, 0x2029, 0xa0,
                                                    0xad,   0x200b, 0xfeff, 0x3000, 0xe000, 0xfffe,
                                                    0xffff, 0x0378, 0xd800, 0xdfff};
                return kSpecial[pick(std::size(kSpecial))];
            }
            case 4:
            case 5:
                return static_cast<char32_t>(pick(0x10000));  // all of the BMP
            default:
                return static_cast<char32_t>(0x10000 + pick(0x100000));
        }
    }

    std::pair<QString, QJsonArray> text() {
        QString s;
        // Code points go out as numbers, since a lone surrogate has no valid UTF-8 form and JSON
        // text could not carry it unescaped.
        QJsonArray cps;
        char32_t previous = 0;
        for (int n = pick(12); n > 0; --n) {
            char32_t c = character();
            // A high surrogate followed by a low one would be one character
            // in UTF-16 but two in Python; keep such lone surrogates apart.
            if (QChar::isHighSurrogate(previous) && QChar::isLowSurrogate(c))
                c = 'x';
            if (QChar::requiresSurrogates(c)) {
                s.append(QChar(QChar::highSurrogate(c)));
                s.append(QChar(QChar::lowSurrogate(c)));
            } else {
                s.append(QChar(static_cast<char16_t>(c)));
            }
            cps.append(static_cast<qint64>(c));
            previous = c;
        }
        return {s, cps};
    }

    // The exact bits in text form, so no decimal conversion stands between the two sides. to_chars
    // writes no 0x prefix, giving 1p-1 for 0.5, and no closing null, hence the length from
    // res.ptr. The longest result, such as -1.fffffffffffffp+1023, takes 22 characters.
    static QString hexFloat(double d) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::hex);
        return QString::fromLatin1(buf, res.ptr - buf);
    }
};

}  // namespace

TEST(LiteralDifferential, WriterMatchesCPythonReprAndReadsBack) {
    constexpr int kValues = 4000;
    RandomValues random(20261215);
    std::vector<Value> values;
    QJsonArray described;
    for (int i = 0; i < kValues; ++i) {
        auto [v, d] = random.any(3);
        values.push_back(v);
        described.append(d);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("values.json");
    const QString output = dir.filePath("repr.txt");
    {
        // The block ends the file object's life, which flushes and closes it before the
        // interpreter opens the same path.
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(described).toJson(QJsonDocument::Compact));
    }
    QProcess python;
    python.start(QStringLiteral(CORVANE_PYTHON3),
                 {QStringLiteral(CORVANE_TEST_DATA "/repr_oracle.py"), input, output});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting by line works because repr escapes line breaks inside text, so line i belongs to
    // value i.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), kValues + 1);  // the last line end leaves an empty piece

    int mismatches = 0;
    for (int i = 0; i < kValues && mismatches < 10; ++i) {
        const std::string expected = lines[i].toStdString();
        const std::string written = core::writeLiteral(values[i]).toStdString();
        if (written != expected) {
            ++mismatches;
            ADD_FAILURE() << "value " << i << "\n ours:   " << written << "\n python: " << expected;
            continue;
        }
        const Value back = core::readLiteral(expected);
        EXPECT_EQ(back, values[i]) << expected;
        // 0.0 and -0.0 are equal as doubles; writing the value once more is what shows a lost
        // sign.
        EXPECT_EQ(core::writeLiteral(back).toStdString(), expected);
    }
}
