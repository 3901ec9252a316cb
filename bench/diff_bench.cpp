// Comparing two large projects as `corvane-batch diff` does: both encoded
// files read and decrypted, their records compared and the text written.
// The second project moves, removes and adds a few hundred of the 50,000
// attos and changes a few lines of a long library text.
#include "core/exchange/project_diff.h"
#include "core/files/generator.h"
#include "core/store/value_literal.h"
#include "synthetic_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

int main() {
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
