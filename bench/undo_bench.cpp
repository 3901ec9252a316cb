// What the undo history costs on a large project.
//
// 1. A data edit on a 20,000-atto project (one value of one atto, as a
//    double-click in the edits table does), timed with the history on and
//    off in the same run; what one step keeps, in bytes, beside the size of
//    the store's text (what a copy of the store per step would keep).
// 2. A manifest import of 2,000 attos, run as the window runs it (on a copy
//    of the store on a thread of its own, then committed), then undone and
//    redone: on a project of the same 2,000 attos with edited values, and
//    on the 20,000-atto project it replaces. The import itself is the
//    reference.
#include "core/mapping/edits.h"
#include "core/run_world.h"
#include "core/store/database.h"
#include "core/store/undo_history.h"
#include "core/store/value_literal.h"
#include "synthetic_store.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using core::Database;
using core::UndoHistory;
using core::Value;

namespace {

double msSince(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The synthetic store of `attos` attos over ten machines, with the
// definitions, the look and one edit-enabled member with a value per atto.
void openProject(int attos) {
    Database::reset();
    Database::PASSWORD_ENABLE = 0;
    Database::PROJECT_FILE_NAME = "BENCH";
    Database::list_of_tags = bench::syntheticStore(attos, 40);
    auto add = [](std::initializer_list<Value> f) {
        Database::add_tag_to_Database(Value::makeList(f));
    };
    for (int m = 0; m < 10; ++m)
        add({"ADD", "MACHINE", QStringLiteral("M%1").arg(m)});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "DATA", "SPEED"});
    add({"CONFIGURATION", "FILE_NAME", "BENCH"});
    add({"CONFIG EDITS", "PUMP", "SPEED", "YES"});
    add({"VISUALIZATION", "PUMP", Value::makeDict({{"NICKNAME", "PMPA"}})});
    core::List edits;
    for (const Value& r : Database::get_root_matrix({"MACHINES"})) {
        const core::List& f = r.list();
        edits.push_back(Value::makeList({"DATA EDITS", f[1], f[2], f[3], "SPEED", "100"}));
    }
    Database::replace_root_matrix({"DATA EDITS"}, edits);
    UndoHistory::enable(true);
    UndoHistory::startFresh(true);
    Database::markSaved();
}

struct EditFigures {
    double onMs = 0;
    double offMs = 0;
    std::size_t bytes = 0;
};

// `count` edits of one value each on machine M3, each one command, timed
// with the history on and off in turn, so that both meet the same store
// and the same load of the machine.
EditFigures dataEdits(int count) {
    UndoHistory::beginCommand();
    core::FrameEdits::openEdits("M3", "PUMP");
    UndoHistory::endCommand({});
    std::vector<double> on, off;
    std::vector<std::size_t> bytes;
    const int rows = static_cast<int>(core::FrameEdits::MATRIX.size());
    for (int i = 0; i < 2 * count; ++i) {
        const bool history = i % 2 == 0;
        UndoHistory::enable(history);
        const std::size_t before = UndoHistory::bytes();
        QElapsedTimer t;
        t.start();
        UndoHistory::beginCommand();
        core::FrameEdits::setValueLike((i * 37) % rows, QStringLiteral("edited %1").arg(i));
        UndoHistory::endCommand("EDIT DATA EDITS");
        (history ? on : off).push_back(msSince(t));
        if (history)
            bytes.push_back(UndoHistory::bytes() - before);
    }
    UndoHistory::enable(true);
    std::sort(bytes.begin(), bytes.end());
    return {median(on), median(off), bytes[bytes.size() / 2]};
}

bool writeManifest(const QString& path, int rows) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys, openpyxl\n"
                 "wb = openpyxl.Workbook(write_only=True)\n"
                 "ws = wb.create_sheet('MANIFEST')\n"
                 "ws.append(['MACHINE', 'COMPONENT', 'NAME', 'SPEED'])\n"
                 "for i in range(int(sys.argv[2])):\n"
                 "    tag = 'LINE%d_%02d_PMPA_%02d' % (i % 7, i % 99 + 1, i % 97 + 1)\n"
                 "    ws.append(['M%d' % (i % 10), 'PUMP', tag, 'imported %d' % i])\n"
                 "wb.create_sheet('MACHINE SETTINGS').append(['MACHINE', 'SETTING', 'VALUE'])\n"
                 "wb.save(sys.argv[1])\n"),
             path, QString::number(rows)});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct ImportFigures {
    double importMs = 0;
    double commitMs = 0;
    double undoMs = 0;
    double redoMs = 0;
    std::size_t bytes = 0;
    bool ok = false;
};

ImportFigures manifestImport(int projectAttos, const QString& workbook) {
    openProject(projectAttos);
    ImportFigures f;
    const std::string before = core::writeLiteral(Database::list_of_tags).toStdString();
    QElapsedTimer t;
    core::RunWorld world = core::RunWorld::capture();
    bool imported = false;
    std::thread([&] {
        std::move(world).install();
        QElapsedTimer run;
        run.start();
        imported = Database::ManifestInterfaceImport(workbook);
        f.importMs = msSince(run);
        world = core::RunWorld::take();
    }).join();
    t.start();
    UndoHistory::beginCommand();
    std::move(world).commit();
    UndoHistory::endCommand("MANIFEST IMPORT");
    f.commitMs = msSince(t);
    f.bytes = UndoHistory::bytes();
    const std::string after = core::writeLiteral(Database::list_of_tags).toStdString();

    t.start();
    const bool undone = UndoHistory::undo().outcome == UndoHistory::Result::Outcome::Done;
    f.undoMs = msSince(t);
    const bool backAtStart = core::writeLiteral(Database::list_of_tags).toStdString() == before;
    t.start();
    const bool redone = UndoHistory::redo().outcome == UndoHistory::Result::Outcome::Done;
    f.redoMs = msSince(t);
    const bool backAtEnd = core::writeLiteral(Database::list_of_tags).toStdString() == after;
    f.ok = imported && undone && redone && backAtStart && backAtEnd && before != after;
    return f;
}

}  // namespace

int main() {
    // 1. Data edits.
    openProject(20000);
    const std::size_t storeText = core::writeLiteral(Database::list_of_tags).size();
    const EditFigures edit = dataEdits(200);
    for (int i = 0; i < 50; ++i) {
        UndoHistory::beginCommand();
        core::FrameEdits::setValueLike(i, QStringLiteral("again %1").arg(i));
        UndoHistory::endCommand("EDIT DATA EDITS");
    }
    std::vector<double> undos;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        UndoHistory::undo();
        undos.push_back(msSince(t));
    }
    std::printf("data edit on a 20,000-atto project (median of 200 each):\n");
    std::printf("  with the history %.3f ms, without %.3f ms: the step costs %.3f ms (x%.2f)\n",
                edit.onMs, edit.offMs, edit.onMs - edit.offMs, edit.onMs / edit.offMs);
    std::printf("  one step keeps %zu bytes; the store's text is %zu bytes (x%.0f)\n", edit.bytes,
                storeText, static_cast<double>(storeText) / static_cast<double>(edit.bytes));
    std::printf("  undo of one edit step: median %.3f ms\n", median(undos));

    // 2. Manifest import.
    QTemporaryDir dir;
    const QString workbook = dir.filePath("MANIFEST.xlsx");
    if (!dir.isValid() || !writeManifest(workbook, 2000)) {
        std::fprintf(stderr, "could not write the manifest workbook\n");
        return 1;
    }
    for (const int attos : {2000, 20000}) {
        const ImportFigures f = manifestImport(attos, workbook);
        if (!f.ok) {
            std::fprintf(stderr, "the import, its undo or its redo went wrong\n");
            return 1;
        }
        std::printf("2,000-atto manifest import on a %d-atto project:\n", attos);
        std::printf(
            "  import %.1f ms, commit with its step %.1f ms; undo %.1f ms (x%.2f of the "
            "import), redo %.1f ms; the step keeps %.1f MB\n",
            f.importMs, f.commitMs, f.undoMs, f.undoMs / f.importMs, f.redoMs,
            static_cast<double>(f.bytes) / 1e6);
    }
    return 0;
}
