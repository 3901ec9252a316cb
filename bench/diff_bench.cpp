// Comparing two large projects as `corvane-batch diff` does: both encoded
// files read and decrypted, their records compared and the text written.
// The second project moves, removes and adds a few hundred of the 50,000
// attos and changes a few lines of a long library text.
//
// bench_diff --plain [RECORDS] (default 5,000,000): a plain file of that
// many short records (['K', n], a thousand distinct ones, each repeated)
// and a copy with one record more, shown (`show`: read, written as lines)
// and compared (`diff`), against a fifth of the records: time per record at
// both sizes and their ratio, which stays near 1 while reading is linear.
#include "core/exchange/project_diff.h"
#include "core/files/generator.h"
#include "core/store/value_literal.h"
#include "synthetic_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QString libraryText(int lines, int changedEvery) {
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        out.push_back(changedEvery && i % changedEvery == 0
                          ? QStringLiteral("    value_%1 = compute(%1)  # changed").arg(i)
                          : QStringLiteral("    value_%1 = compute(%1)").arg(i));
    }
    return out.join(QLatin1Char('\n'));
}

core::Value project(bool changed) {
    core::Value store = bench::syntheticStore(50000, 40);
    core::List& attos = store.dict().at("MACHINES").list();
    if (changed) {
        for (std::size_t i = 0; i < attos.size(); i += 250)
            attos[i].at(4).dict().set("X", 9999);  // 200 moved
        for (std::size_t i = 100; i < attos.size(); i += 500)
            attos[i].at(3) = attos[i].at(3).text() + QStringLiteral("_NEW");  // 100 renamed
    }
    store.dict().set("LIBRARY",
                     core::Value::makeList({core::Value::makeList(
                         {"LIBRARY", "G", "LIBRARY_API", libraryText(5000, changed ? 400 : 0)})}));
    return store;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// The plain file of `records` short records, and the same with one more.
bool writePlain(const QString& path, const QString& longer, int records) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(records) * 11);
    for (int i = 0; i < records; ++i)
        text += "['K', " + QByteArray::number(i % 1000) + "]\n";
    return write(path, text) && write(longer, text + "['K', 'one more']\n");
}

struct PlainTimes {
    double show;
    double diff;
};

PlainTimes timePlain(int records, const QString& folder) {
    const QString a = folder + QStringLiteral("/plain_%1.cvp").arg(records);
    const QString b = folder + QStringLiteral("/plain_%1_more.cvp").arg(records);
    if (!writePlain(a, b, records))
        return {-1, -1};
    QElapsedTimer timer;
    timer.start();
    const QByteArray shown = core::plainLines(core::readRecordsOfFile(a));
    const double show = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    const core::ProjectDiff diff =
        core::diffRecords(core::readRecordsOfFile(a), core::readRecordsOfFile(b));
    const QByteArray text = core::diffText(diff);
    const double compared = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (shown.size() < records || diff.changes.size() != 1)
        return {-1, -1};
    QFile::remove(a);
    QFile::remove(b);
    return {show, compared};
}

int plainMain(int records) {
    QTemporaryDir dir;
    const PlainTimes small = timePlain(records / 5, dir.path());
    const PlainTimes large = timePlain(records, dir.path());
    if (small.show < 0 || large.show < 0) {
        std::fprintf(stderr, "the plain files were not read as expected\n");
        return 1;
    }
    auto perRecord = [](double seconds, int n) { return seconds / n * 1e9; };
    std::printf("plain file of %d short records: show %.2f s, diff %.2f s\n", records, large.show,
                large.diff);
    std::printf("plain file of %d short records: show %.2f s, diff %.2f s\n", records / 5,
                small.show, small.diff);
    std::printf(
        "per record, large / small: show %.0f / %.0f ns = %.2fx, diff %.0f / %.0f ns = "
        "%.2fx (linear: near 1)\n",
        perRecord(large.show, records), perRecord(small.show, records / 5),
        large.show / 5 / small.show, perRecord(large.diff, records),
        perRecord(small.diff, records / 5), large.diff / 5 / small.diff);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--plain")
        return plainMain(argc > 2 ? std::atoi(argv[2]) : 5000000);
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<char>(i);
    core::Generator::DECODE_KEY = key;

    QTemporaryDir dir;
    const QString a = dir.filePath("A_PROJECT.cvp");
    const QString b = dir.filePath("B_PROJECT.cvp");
    if (!dir.isValid() || !write(a, core::Generator::encodeValue(project(false))) ||
        !write(b, core::Generator::encodeValue(project(true)))) {
        std::fprintf(stderr, "could not write the sample projects\n");
        return 1;
    }

    std::vector<double> runs;
    std::vector<double> reads;
    qsizetype changes = 0;
    qsizetype textBytes = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const core::List before = core::readRecordsOfFile(a);
        const core::List after = core::readRecordsOfFile(b);
        reads.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        const core::ProjectDiff diff = core::diffRecords(before, after);
        const QByteArray text = core::diffText(diff);
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        changes = diff.changes.size();
        textBytes = text.size();
    }
    std::sort(runs.begin(), runs.end());
    std::sort(reads.begin(), reads.end());
    std::printf("diff of two 50,000-atto projects: %lld changes, %lld bytes of text\n",
                static_cast<long long>(changes), static_cast<long long>(textBytes));
    std::printf("best %.3f s, median %.3f s over %zu runs (reading both files: median %.3f s)\n",
                runs.front(), runs[runs.size() / 2], runs.size(), reads[reads.size() / 2]);
    return 0;
}
