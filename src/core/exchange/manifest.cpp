// The manifest workbook: the attos with their mapped data and the machine
// settings, for people who work in spreadsheets, and back.
#include "core/exchange/excell.h"
#include "core/exchange/project_diff.h"
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/model/attos.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/provenance.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace core {

using namespace records;

namespace {

// Writes the attos with their mapped data and the machine settings to a workbook of two sheets,
// and rebuilds those parts of the store from such a workbook. The export runs a mapping first and
// writes what it yields. Import and preview share one path: readManifest turns the sheets into
// rows, checkManifest decides which rows count without changing the store, and applyManifest
// replaces the attos, data edits, machines and settings. The preview does this on the live store,
// between taking a snapshot and restoring it. The store, Excell's static settings and
// FrameGlobals::MATRIX are shared state that these steps change in place.
const QString kManifest = QStringLiteral("MANIFEST");
const QString kSettingsSheet = QStringLiteral("MACHINE SETTINGS");

// The export and the import preview both map the machines in this order.
QStringList sortedMachines() {
    QStringList machines = FrameDatabaseConfig::definitionNames(CONFIG_SYSTEM);
    std::sort(machines.begin(), machines.end(), Database::textLess);
    return machines;
}

// The settings table for the current machines and settings becomes the kind.
void refreshSettings() {
    // The matrix has to be brought up to date first, because the next line stores whatever it
    // holds.
    FrameGlobals::UpdateGlobalMatrix();
    Database::replace_root_matrix({MACHINE_SETTINGS}, FrameGlobals::MATRIX);
}

// A copy with contents and file times, replacing an older one.
void copyWithTimes(const QString& from, const QString& to) {
    // The copy is made under another name beside the target, so a copy that breaks off never
    // stands under the final name and the older file stays until the new one is complete.
    const QString temporary = to + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a .part file left by an earlier run would make it fail.
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        throw CommandError(QStringLiteral("FILE NOT WRITTEN: ") + to);
    // QFile::rename does not replace an existing file either, so the older one has to go first.
    QFile::remove(to);
    if (!QFile::rename(temporary, to))
        throw CommandError(QStringLiteral("FILE NOT WRITTEN: ") + to);
    QFile source(from);
    QFile target(to);
    // File times can only be set on an open file, and ReadWrite opens without emptying it. If
    // either file does not open, the copy stands with its own times and no error is raised.
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadWrite)) {
        target.setFileTime(source.fileTime(QFileDevice::FileModificationTime),
                           QFileDevice::FileModificationTime);
        target.setFileTime(source.fileTime(QFileDevice::FileAccessTime),
                           QFileDevice::FileAccessTime);
    }
}

// Reads both sheets with openpyxl in read-only mode. The declared sizes of
// the parts are checked first, so a small file that would expand to
// gigabytes is refused before anything is expanded.
// The file is opened without waiting and checked on the open handle: a
// FIFO or a device named as the workbook would block the import for ever.
constexpr const char* kReaderScript = R"PY(
import datetime
import os
import stat
import zipfile

def read_manifest(path):
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    except OSError as error:
        fail(error.strerror or str(error))
        return
    mode = os.fstat(fd).st_mode
    if not stat.S_ISREG(mode):
        os.close(fd)
        fail("it is " + ("a folder" if stat.S_ISDIR(mode) else "a FIFO" if stat.S_ISFIFO(mode)
                         else "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode)
                         else "not a regular file"))
        return
    if hasattr(os, "set_blocking"):
        os.set_blocking(fd, True)
    with os.fdopen(fd, "rb") as handle:
        read_workbook(handle)

def read_workbook(handle):
    try:
        with zipfile.ZipFile(handle) as archive:
            if sum(info.file_size for info in archive.infolist()) > 1 << 30:
                fail("it would expand to more than 1 GiB")
                return
    except OSError as error:
        fail(error.strerror or str(error))
        return
    except zipfile.BadZipFile:
        fail("it is not a workbook")
        return
    import openpyxl
    try:
        handle.seek(0)
        workbook = openpyxl.load_workbook(handle, read_only=True, data_only=True)
    except Exception as error:
        fail("it is not a workbook (" + type(error).__name__ + ")")
        return
    try:
        for name in ("MANIFEST", "MACHINE SETTINGS"):
            if name not in workbook.sheetnames:
                fail("it has no " + name + " sheet")
                return
        def cell(value):
            if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
                return value.isoformat()
            if isinstance(value, bool) or isinstance(value, float) or isinstance(value, str) or value is None:
                return value
            if isinstance(value, int):
                return value if -(1 << 63) <= value < (1 << 63) else str(value)
            return str(value)
        def rows(sheet):
            # The cells the sheet holds, not the range it declares: a stale
            # declaration must not drop rows.
            sheet.reset_dimensions()
            return [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]
        deliver([rows(workbook[name]) for name in ("MANIFEST", "MACHINE SETTINGS")])
    finally:
        workbook.close()
)PY";

// The two sheets, or why there are none.
struct WorkbookRead {
    // The rows of MANIFEST first, then those of MACHINE SETTINGS; unset when the script delivered
    // nothing or ended in an exception.
    std::optional<List> sheets;
    QString reason;
};

// Runs the reader script with two callbacks that write into `read`: `deliver` hands over the
// sheets and `fail` the reason. The path is appended as a literal argument of the call, so the
// script's functions stay the same for every workbook.
WorkbookRead readWorkbook(const QString& path) {
    WorkbookRead read;
    const QString script = QString::fromUtf8(kReaderScript) + QStringLiteral("read_manifest(") +
                           literalText(Value(path)) + QStringLiteral(")\n");
    const ScriptEscape escape =
        PythonHost::run(script, {{QStringLiteral("deliver"),
                                  [&read](const List& args, const Dict&) {
                                      // Anything but a single list is ignored and ends in the
                                      // general reason below.
                                      if (args.size() == 1 && args[0].isList())
                                          read.sheets = args[0].list();
                                      return Value();
                                  }},
                                 {QStringLiteral("fail"), [&read](const List& args, const Dict&) {
                                      if (!args.empty())
                                          read.reason = plainText(args[0]);
                                      return Value();
                                  }}});
    // An exception outweighs sheets already delivered: the script closes the workbook after
    // `deliver`, so an error can still come at that point.
    if (escape.escaped) {
        read.sheets.reset();
        read.reason = QStringLiteral("it could not be read (%1)").arg(escape.errorRepr);
    } else if (!read.sheets && read.reason.isEmpty()) {
        // Neither callback left anything usable, yet the caller prints a reason, so there has to
        // be one.
        read.reason = QStringLiteral("it could not be read");
    }
    return read;
}

// Pads to at least two places: 7 gives 07, while 120 stays 120.
QString twoDigits(long long n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Maps all machines, writes the results and the settings to a dated workbook in the project's
// ARCHIVE folder, and then copies it under an undated name into the project folder. The level, the
// open project and the script names are checked before Excell's settings are touched.
void Database::ManifestInterfaceExport() {
    requireLevel(levels::MANIFEST_EXPORT);
    if (!projectOpen())
        throw CommandError(QStringLiteral("NO PROJECT OPEN"));
    // It maps every machine: refused before any file is made.
    requireScriptNames();
    const QString& project = PROJECT_FILE_NAME;
    Excell::FOLDER_PATH_OUTPUTS =
        Generator::getPathString({FOLDER_PROJECTS, project, QStringLiteral("ARCHIVE")});
    Excell::FILE_NAME = project + QStringLiteral("_MANIFEST") + Generator::dateStamp();
    // The file name set above already carries the date stamp.
    Excell::ADD_DATE = false;

    const QStringList machines = sortedMachines();
    const QStringList members = FrameDatabaseConfig::definitionNames(CONFIG_DATA);
    // Progress rows follow the window's mode, as a mapping it starts does.
    FrameAutomapping::DoAutomapping(
        {machines, FrameAutomapping::LIST_OF_MAPPING_AVAILABLES, FrameAutomapping::LOGS_ENABLE});
    // Read after the mapping, which fills this kind.
    const List data = get_root_matrix({VIEWER_DATA});

    const QString written = Excell::workbookPath();
    Excell::InitializeWorkbook();
    try {
        Excell::TITLE_ROATATION = 90;
        Excell::Update();
        QList<QPair<QString, double>> headings{{QStringLiteral("MACHINE"), 14},
                                               {QStringLiteral("COMPONENT"), 45},
                                               {QStringLiteral("NAME"), 35}};
        for (const QString& m : members)
            headings.push_back({m, 18});
        // Columns are addressed through Excell::ABC and the first three are taken by MACHINE,
        // COMPONENT and NAME, so the members have to fit into the remaining entries. The check
        // comes before the sheet is added.
        if (headings.size() > Excell::ABC.size()) {
            throw CommandError(QStringLiteral("A MANIFEST HOLDS AT MOST %1 DATA MEMBERS")
                                   .arg(Excell::ABC.size() - 3));
        }
        Excell::AddWorksheet(kManifest, headings, 220);
        Excell::AddFilter(kManifest, static_cast<int>(headings.size()));
        // Row 1 holds the headings.
        int row = 2;
        for (const Value& record : data) {
            const List& f = record.list();
            // The cells below read fields 1 to 4. A shorter record is passed over without using up
            // a row number, so the sheet gets no gap.
            if (f.size() < 5)
                continue;
            const QString n = QString::number(row);
            Excell::AddRow(kManifest, QStringLiteral("A") + n, f[1], Excell::FORMAT_ROW);
            Excell::AddRow(kManifest, QStringLiteral("B") + n, f[2], Excell::FORMAT_ROW);
            Excell::AddRow(kManifest, QStringLiteral("C") + n, f[3], Excell::FORMAT_ROW);
            for (qsizetype i = 0; i < members.size(); ++i) {
                // A member the atto has no value for leaves its cell empty. The import passes over
                // empty cells, so it makes no data edit from it.
                const Value* v = f[4].isDict() ? f[4].dict().find(members[i]) : nullptr;
                if (!v)
                    continue;
                // Member i stands in column 3 + i, matching the order of the headings: member 2 of
                // row 5 goes to ABC[5] followed by 5.
                Excell::AddRow(kManifest, Excell::ABC[3 + i] + n, *v,
                               *v == Value(DUMMY_TAG) ? Excell::FORMAT_RED : Excell::FORMAT_GREEN);
            }
            ++row;
        }

        Excell::Update();
        Excell::AddWorksheet(kSettingsSheet,
                             {{QStringLiteral("MACHINE"), 14},
                              {QStringLiteral("SETTING"), 45},
                              {QStringLiteral("VALUE"), 35}},
                             150);
        // Brings the stored settings up to date before they are read for the sheet.
        refreshSettings();
        row = 2;
        for (const Value& record : get_root_matrix({MACHINE_SETTINGS})) {
            const List& f = record.list();
            const QString n = QString::number(row++);
            // Field 0 of a record is its kind, so column c takes field c + 1; a missing field
            // gives an empty cell.
            for (int c = 0; c < 3; ++c) {
                Excell::AddRow(kSettingsSheet, Excell::ABC[c] + n,
                               f.size() > std::size_t(c + 1) ? f[c + 1] : Value(),
                               Excell::FORMAT_ROW);
            }
        }
    } catch (...) {
        // Excell keeps its state in statics, so an export that fails part way clears it here
        // before the error goes on to the caller.
        Excell::reset();
        throw;
    }
    // The workbook has to be closed before the copy below, which reads the file from disk.
    Excell::CloseWorkbook();
    FrameLogs::DisplayLog(QStringLiteral("MANIFEST EXPORTED\nFILE GENERATED: PROJECTS > ") +
                          project);
    copyWithTimes(written, Generator::getPathString({FOLDER_PROJECTS, project}) + project +
                               QStringLiteral("_MANIFEST.xlsx"));
}

namespace {

// What a manifest workbook holds: the MANIFEST rows as dictionaries keyed by
// the normalised headings of row 1, and the MACHINE SETTINGS rows.
struct ManifestInput {
    // Holds an entry for every sheet row, headings and empty rows included, so index i is sheet
    // row i + 1. The row numbers reported for invalid rows rest on this.
    QList<Dict> rows;
    // Kept as read, with the heading row; applyManifest drops that row because MACHINE never gets
    // into the plan's machines.
    List settingRows;
};

// One atto the import keeps, with the cells of its (last) row.
struct KeptAtto {
    QString machine;
    QString component;
    // The tag as rebuilt by checkManifest, which can differ from the text in the workbook.
    QString tag;
    // The whole row, MACHINE, COMPONENT and NAME included; applyManifest picks out the data
    // members.
    Dict cells;
};

// What the import will store.
struct ManifestPlan {
    // The machines named by any row, even one whose atto is invalid, without repeats and sorted.
    QStringList machines;
    QList<KeptAtto> attos;
    // Counts valid rows, not attos: two valid rows for the same machine and tag add 2 here but
    // leave one entry in `attos`.
    int valid = 0;
    QStringList invalidRows;
};

const QString kMachineKey = QStringLiteral("MACHINE");

// The workbook's rows; a workbook that cannot be read says why.
std::optional<ManifestInput> readManifest(const QString& path) {
    const WorkbookRead read = readWorkbook(path);
    const std::optional<List>& sheets = read.sheets;
    // The caller gets nothing but the missing value, so the reason is shown here.
    if (!sheets || sheets->size() != 2) {
        FrameLogs::DisplayLog(QStringLiteral("MANIFEST NOT READABLE: %1: %2")
                                  .arg(QFileInfo(path).fileName(), read.reason));
        return std::nullopt;
    }
    const List& manifestRows = (*sheets)[0].list();
    ManifestInput input;
    input.settingRows = (*sheets)[1].list();
    QStringList headings;
    if (!manifestRows.empty()) {
        // Headings go through the same filter as names elsewhere, so small differences in how a
        // heading is typed need not lose its column.
        for (const Value& h : manifestRows.front().list())
            headings.push_back(Database::filterConstantName(plainText(h)));
    }
    for (const Value& row : manifestRows) {
        Dict d;
        const List& cells = row.list();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // An empty cell leaves its key out, which later means "no data edit" rather than an
            // edit to an empty value.
            if (cells[c].isNone())
                continue;
            // Cells to the right of the last heading share one key made from "None", so the row
            // keeps no separate entries for them.
            d.set(static_cast<qsizetype>(c) < headings.size()
                      ? headings[static_cast<qsizetype>(c)]
                      : Database::filterConstantName(QStringLiteral("None")),
                  cells[c]);
        }
        input.rows.push_back(std::move(d));
    }
    return input;
}

// The machines named, and which rows make valid attos; reads the store only.
ManifestPlan checkManifest(const ManifestInput& input) {
    ManifestPlan plan;
    for (const Dict& d : input.rows) {
        const Value* m = d.find(kMachineKey);
        // The heading row is among the rows and is told apart by its own text, MACHINE, in the
        // MACHINE column.
        if (m && plainText(*m) != kMachineKey && !plan.machines.contains(plainText(*m)))
            plan.machines.push_back(plainText(*m));
    }
    std::sort(plan.machines.begin(), plan.machines.end(), Database::textLess);

    const QStringList components = FrameDatabaseConfig::definitionNames(CONFIG_COMPONENT);
    QHash<QString, Value> defaultLooks;
    for (const Value& r : Database::get_root_matrix({VISUALIZATION})) {
        const List& f = r.list();
        // The first record of a component with a dictionary gives its default look; later ones are
        // passed over.
        if (f.size() == 3 && f[2].isDict() && !defaultLooks.contains(plainText(f[1])))
            defaultLooks.insert(plainText(f[1]), f[2]);
    }
    // Tags are unique per machine only: a row is kept by machine and tag,
    // a later row of the same pair replacing the earlier one.
    QHash<QString, qsizetype> keptAt;
    for (qsizetype i = 0; i < input.rows.size(); ++i) {
        // A copy, because the NAME cell is replaced below and the input stays as it was read.
        Dict d = input.rows[i];
        const Value* machine = d.find(kMachineKey);
        const Value* component = d.find(QStringLiteral("COMPONENT"));
        const Value* name = d.find(QStringLiteral("NAME"));
        std::optional<QString> tag;
        // The component has to be one that is defined now. The heading row fails on the machine
        // test and so gets no tag.
        if (machine && plainText(*machine) != kMachineKey && component &&
            components.contains(plainText(*component)) && name) {
            const auto parts = FrameAttos::splitTag(plainText(*name));
            // Not a number counts as 0, which no tag has.
            const long long unit = parts ? parseWholeNumber(parts->unit).value_or(0) : 0;
            const long long subunit = parts ? parseWholeNumber(parts->subunit).value_or(0) : 0;
            const Value look = defaultLooks.value(plainText(*component));
            const Value* nickname = look.isDict() ? look.dict().find(FEATURE_NICKNAME) : nullptr;
            // Units are those the machines page makes, 01 to 99; subunits count from 01.
            const bool numbers = unit >= 1 && unit <= 99 && subunit >= 1;
            // At a level up to MANIFEST_ANY_NICKNAME any nickname passes. Above it the nickname
            // has to equal that of the component's default look, so a component without such a
            // look has no valid rows there.
            const bool nicknameOk = Database::PASSWORD_ENABLE <= levels::MANIFEST_ANY_NICKNAME ||
                                    (nickname && plainText(*nickname) == parts->nickname);
            if (parts && numbers && nicknameOk) {
                // Rebuilding the tag gives one spelling for equal numbers: unit 1 and unit 01 both
                // become 01, so such rows meet under the same key below.
                tag = Database::filterConstantName(parts->area) + QLatin1Char('_') +
                      twoDigits(unit) + QLatin1Char('_') + parts->nickname + QLatin1Char('_') +
                      twoDigits(subunit);
            }
        }
        if (!tag) {
            // Row 0 is the headings and is not reported. Any other row without a tag is listed by
            // its number in the sheet: i = 3 is row 4.
            if (i > 0)
                plan.invalidRows.push_back(QString::number(i + 1));
            continue;
        }
        ++plan.valid;
        d.set(QStringLiteral("NAME"), *tag);
        // `machine` and `component` point into `d`. Braces evaluate from left to right, so both
        // are read before `d` is moved into the last field.
        KeptAtto atto{plainText(*machine), plainText(*component), *tag, std::move(d)};
        // The null character keeps the pairs apart: machine A1 with tag 2B and machine A with tag
        // 12B would otherwise give the same key.
        const QString key = atto.machine + QChar(0) + atto.tag;
        if (const auto it = keptAt.constFind(key); it != keptAt.constEnd()) {
            // The later row takes the place of the earlier one, so the atto keeps its position and
            // the indexes in `keptAt` stay right.
            plan.attos[*it] = std::move(atto);
        } else {
            keptAt.insert(key, plan.attos.size());
            plan.attos.push_back(std::move(atto));
        }
    }
    return plan;
}

// Replaces the attos, data edits, machine list and settings with the plan.
void applyManifest(const ManifestInput& input, const ManifestPlan& plan) {
    // Each atto keeps its look: found by machine and tag, else by tag alone.
    QHash<QString, Value> looks;
    // Serves attos that move to another machine. When several machines have the same tag, the look
    // of the last record read stands.
    QHash<QString, Value> looksByTag;
    for (const Value& r : Database::get_root_matrix({MACHINES})) {
        if (r.list().size() >= 5) {
            looks.insert(plainText(r.at(1)) + QChar(0) + plainText(r.at(3)), r.at(4));
            looksByTag.insert(plainText(r.at(3)), r.at(4));
        }
    }
    QHash<QString, Value> defaultLooks;
    for (const Value& r : Database::get_root_matrix({VISUALIZATION})) {
        const List& f = r.list();
        if (f.size() == 3 && f[2].isDict() && !defaultLooks.contains(plainText(f[1])))
            defaultLooks.insert(plainText(f[1]), f[2]);
    }
    // The looks have to be collected before this point, as the records that hold them go here.
    // With both kinds emptied, attos and edits that the workbook does not name are gone after the
    // import.
    Database::replace_root_matrix({MACHINES}, {});
    Database::replace_root_matrix({DATA_EDITS}, {});
    // The notes describe edits that were just removed; new ones are made beside each new edit
    // below.
    Provenance::forgetImportedEdits();
    List machineRecords;
    for (const QString& m : plan.machines)
        machineRecords.push_back(Value::makeList({ADD, CONFIG_SYSTEM, m}));
    Database::replace_root_matrix({ADD, CONFIG_SYSTEM}, machineRecords);

    const QStringList members = FrameDatabaseConfig::definitionNames(CONFIG_DATA);
    for (const KeptAtto& atto : plan.attos) {
        Value look;
        const QString key = atto.machine + QChar(0) + atto.tag;
        if (looks.contains(key)) {
            // Copied per atto, because a look found by tag or by component can go to several
            // attos.
            look = looks.value(key).deepCopy();
        } else if (looksByTag.contains(atto.tag)) {
            look = looksByTag.value(atto.tag).deepCopy();
        } else {
            // An atto whose tag is new starts from its component's default look, or an empty one,
            // and gets its text from the tag. Taking the split tag without a test relies on
            // checkManifest having built it from its four parts.
            look = defaultLooks.value(atto.component, Value::makeDict()).deepCopy();
            look.dict().set(FEATURE_TEXT, FrameAttos::displayName(*FrameAttos::splitTag(atto.tag)));
        }
        Database::add_tag_to_Database(
            Value::makeList({MACHINES, atto.machine, atto.component, atto.tag, look}));
        for (const auto& [member, value] : atto.cells) {
            // Leaves out MACHINE, COMPONENT and NAME, and columns whose headings are not defined
            // data members.
            if (!members.contains(member))
                continue;
            // The value is stored as text whatever type the cell had, and the note below takes the
            // same text, so the two agree.
            Database::add_tag_to_Database(Value::makeList(
                {DATA_EDITS, atto.machine, atto.component, atto.tag, member, plainText(value)}));
            Provenance::noteImportedEdit(atto.machine, atto.tag, member, plainText(value));
        }
    }

    // Comes after the machine list is replaced, so the settings are made for the new machines, and
    // before the loop: it replaces the whole kind and would otherwise overwrite the workbook's
    // values.
    refreshSettings();
    const QStringList settings = FrameDatabaseConfig::definitionNames(CONFIG_GLOBAL);
    for (const Value& row : input.settingRows) {
        const List& cells = row.list();
        if (cells.size() < 3)
            continue;
        const QString machine = plainText(cells[0]);
        const QString setting = plainText(cells[1]);
        // Drops the heading row, settings that are not defined, and machines that appear on this
        // sheet but not on MANIFEST.
        if (!plan.machines.contains(machine) || !settings.contains(setting))
            continue;
        // Unlike a data edit, the setting keeps the type its cell had.
        Database::replace_root_matrix(
            {MACHINE_SETTINGS, machine, setting},
            {Value::makeList({MACHINE_SETTINGS, machine, setting, cells[2]})});
    }
}

}  // namespace

namespace {

// The import's changes to the store, with the lists cleaned as after every import.
void applyAndClean(const ManifestInput& input, const ManifestPlan& plan) {
    applyManifest(input, plan);
    FrameDatabaseConfig::cleanEveryDefinitionList();
    FrameDatabaseConfig::cleanConfigurationVisualization();
}

}  // namespace

// Returns the records before and after an import together with the mapped data of now, by really
// applying the plan and then restoring the store. A workbook that cannot be read returns nothing
// before the store is touched.
std::optional<Database::ManifestPreview> Database::previewManifestImport(const QString& path) {
    requireLevel(levels::MANIFEST_IMPORT);
    const std::optional<ManifestInput> input = readManifest(path);
    if (!input)
        return std::nullopt;
    const ManifestPlan plan = checkManifest(*input);
    ManifestPreview preview;
    preview.valid = plan.valid;
    preview.invalidRows = plan.invalidRows;
    // The import runs on the store itself, so the copy taken first is what
    // goes back; it is also the "before" side, untouched by the import.
    // The settings page's rows are rebuilt by the import; they go back too.
    Snapshot snapshot = takeSnapshot();
    List settingRows = FrameGlobals::MATRIX;
    // Moves the snapshot and the settings rows out, so it may run just once: either after an
    // exception or at the normal end.
    auto putBack = [&] {
        restoreSnapshot(std::move(snapshot));
        FrameGlobals::MATRIX = std::move(settingRows);
    };
    // Taken as a copy, since the snapshot itself is still needed for restoring.
    preview.before = storeRecords(snapshot.tags.deepCopy());
    try {
        // The values the attos have now, to tell the cells that change a
        // value from those that hold it already: a mapping, as the export
        // makes one, whose results go with the rest.
        FrameAutomapping::DoAutomapping(
            {sortedMachines(), FrameAutomapping::LIST_OF_MAPPING_AVAILABLES, false});
        // Read before the restore below, which takes the mapping's results away again.
        preview.mapped = get_root_matrix({VIEWER_DATA});
        // Restores from copies, so the snapshot stays whole for putBack. The plan is then applied
        // to the store as it was before the mapping, which keeps mapping results out of `after`.
        restoreSnapshot({snapshot.tags.deepCopy(), snapshot.tagsTemp.deepCopy()});
        applyAndClean(*input, plan);
        // Has to be read before putBack, which replaces the store's contents.
        preview.after = storeRecords(list_of_tags.deepCopy());
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return preview;
}

// Applies the workbook to the store and keeps the result. Invalid rows do not stop it: they are
// left out and their numbers shown at the end. False means that the workbook could not be read and
// nothing was changed.
bool Database::ManifestInterfaceImport(const QString& path) {
    requireLevel(levels::MANIFEST_IMPORT);
    const std::optional<ManifestInput> input = readManifest(path);
    if (!input)
        return false;
    const ManifestPlan plan = checkManifest(*input);
    applyAndClean(*input, plan);

    Notifier::instance().showIdleView();
    // With rows 4 and 7 invalid, the second line reads "2 Invalid tags - Rows: 4,7".
    FrameLogs::DisplayLog(
        QStringLiteral("%1 Valid tags \n%2 Invalid tags - Rows: %3 \nMANIFEST IMPORTED")
            .arg(plan.valid)
            .arg(plan.invalidRows.size())
            .arg(plan.invalidRows.join(QLatin1Char(','))));
    return true;
}

}  // namespace core
