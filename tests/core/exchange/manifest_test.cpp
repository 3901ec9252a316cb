/*
 * Exports the store to an Excel manifest, imports workbooks back, and checks the records, the
 * status lines and the preview of an import. Python with openpyxl reads the exported files and
 * builds edited or broken ones, so the workbook format is checked independently of the program's
 * own code. The fixture supplies a project with machines M1 and M2, each with one PUMP tag. Tests
 * change the store or the workbook between export and import to show what comes from the file and
 * what is kept from the store. The last test feeds hand-made record lists straight to the
 * comparison, without a workbook.
 */
#include "core/exchange/project_diff.h"
#include "core/mapping/automapping.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/value_literal.h"
#include "support/manifest_fixture.h"

#include <QProcess>

#include <tuple>

using core::CommandError;
using core::Database;
using core::PythonHost;
using core::Value;

namespace {

// Runs Python with the workbook path as its argument; returns standard output.
QString python(const QString& code, const QString& workbook) {
    QProcess p;
    // With -c, the argument after the code arrives as sys.argv[1], which is where the scripts look
    // for the workbook.
    p.start(QStringLiteral(CORVANE_PYTHON3), {"-c", code, workbook});
    // These checks record a failure but do not stop the helper, so the caller still gets whatever
    // was printed. The error output of Python goes into the failure message.
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST_F(Manifest, ExportWritesTheSheetsAsSpecified) {
    Database::ManifestInterfaceExport();
    ASSERT_TRUE(QFile::exists(exported()));
    // The export also leaves one copy under ARCHIVE, with a suffix after the manifest name, hence
    // the pattern.
    EXPECT_EQ(QDir(path("CORVANE/PROJECTS/P/ARCHIVE"))
                  .entryList({"P_MANIFEST_*.xlsx"}, QDir::Files)
                  .size(),
              1);
    EXPECT_TRUE(lastStatus().startsWith("MANIFEST EXPORTED\nFILE GENERATED: PROJECTS > P"));
    const QString report = python(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb['MANIFEST']\n"
        "print(wb.sheetnames)\n"
        "print([c.value for c in ws[1]])\n"
        "print(ws['A1'].alignment.textRotation, ws['A1'].font.b, ws['A1'].font.sz, "
        "ws['A1'].fill.fgColor.rgb)\n"
        "print(ws.row_dimensions[1].height, ws.column_dimensions['A'].width, "
        "ws.column_dimensions['B'].width,\n"
        "      ws.column_dimensions['C'].width, ws.column_dimensions['D'].width)\n"
        "print(ws.auto_filter.ref, ws.freeze_panes)\n"
        "for row in ws.iter_rows(min_row=2, values_only=True): print(row)\n"
        "print(ws['D2'].fill.fgColor.rgb, ws['D2'].data_type, ws['E2'].data_type, "
        "ws['A2'].fill.fgColor.rgb)\n"
        "s = wb['MACHINE SETTINGS']\n"
        "print(s.row_dimensions[1].height, s.freeze_panes, s.auto_filter.ref)\n"
        "for row in s.iter_rows(values_only=True): print(row)\n",
        exported());
    // Freezing at D2 keeps the header row and the three key columns in view. The filter reaches
    // F11, one column past NOTE and beyond the two data rows. Both D2 and E2 have type s: the text
    // that looks like a HYPERLINK formula must be stored as a string, or a spreadsheet would
    // evaluate it and the import would not get the same text back.
    EXPECT_EQ(report.toStdString(),
              "['MANIFEST', 'MACHINE SETTINGS']\n"
              "['MACHINE', 'COMPONENT', 'NAME', 'SPEED', 'NOTE']\n"
              "90 True 16.0 FF6F6F6F\n"
              "220.0 14.7109375 45.7109375 35.7109375 18.7109375\n"
              "A1:F11 D2\n"
              // Data records in store order: the last machine mapped comes first.
              "('M2', 'PUMP', 'B_02_NICK_01', '1500', '=HYPERLINK(\"x\")')\n"
              "('M1', 'PUMP', 'A_01_NICK_01', '1500', '=HYPERLINK(\"x\")')\n"
              "FF8ED873 s s FFAEAEAE\n"
              "150.0 None None\n"
              "('MACHINE', 'SETTING', 'VALUE')\n"
              "('M2', 'VOLTAGE', 'NA')\n"
              "('M1', 'VOLTAGE', '400')\n");
}

TEST_F(Manifest, ExportOnAThreadThatRefusesScriptsFailsAndWritesNothing) {
    // The export maps every machine; without its mapping the workbook would
    // hold no mapped values, so it must not be written or reported done.
    PythonHost::refuseScriptsOnThisThread();
    // The export must throw. Returning normally reaches ADD_FAILURE, which marks the test as
    // failed but lets the cleanup below run.
    try {
        Database::ManifestInterfaceExport();
        ADD_FAILURE() << "the export reported success";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.message(), "ERROR: SCRIPTS RUN ONLY IN THE BACKGROUND");
    }
    // The refusal belongs to the thread, and later tests run on the same one, so it has to be
    // lifted before this test ends.
    PythonHost::refuseScriptsOnThisThread(false);
    EXPECT_TRUE(QDir(path("CORVANE/PROJECTS/P/ARCHIVE"))
                    .entryList({"P_MANIFEST_*.xlsx"}, QDir::Files)
                    .isEmpty());
    // The absence of a file is not enough: the user must not be told that the export succeeded
    // either.
    EXPECT_FALSE(lastStatus().startsWith("MANIFEST EXPORTED"));
}

TEST_F(Manifest, ExportThenImportKeepsAttosLooksAndSettings) {
    Database::ManifestInterfaceExport();
    ASSERT_TRUE(Database::ManifestInterfaceImport(exported()));
    EXPECT_EQ(lastStatus(), "2 Valid tags \n0 Invalid tags - Rows:  \nMANIFEST IMPORTED");
    // The sheet has no columns for TEXT or X, so these looks can only come from the attos already
    // in the store. An import that built attos from the workbook alone would lose them.
    EXPECT_EQ(kind("MACHINES"),
              "[['MACHINES', 'M2', 'PUMP', 'B_02_NICK_01', {'TEXT': 'B-02 NICK-01', 'X': 66}], "
              "['MACHINES', 'M1', 'PUMP', 'A_01_NICK_01', {'TEXT': 'A-01 NICK-01', 'X': 55}]]");
    // Two tags with two members each, SPEED and NOTE, give four edits.
    EXPECT_EQ(Database::get_root_matrix({"DATA EDITS"}).size(), 4u);
    // The settings end up with M1 first, the reverse of the sheet, and '400' is still text.
    EXPECT_EQ(kind("MACHINE SETTINGS"),
              "[['MACHINE SETTINGS', 'M1', 'VOLTAGE', '400'], ['MACHINE SETTINGS', 'M2', "
              "'VOLTAGE', 'NA']]");
}

TEST_F(Manifest, ImportNormalisesTagsAndChecksNicknames) {
    const QString workbook = path("edited.xlsx");
    // Row 2 needs its tag normalised, row 3 has a foreign nickname, row 4 uses VALVE, and row 5 is
    // the tag of row 2 in its normal form. The headers mix upper and lower case, and 'other' is
    // not a data member.
    python(
        "import sys, openpyxl, datetime\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.title = 'MANIFEST'\n"
        "ws.append(['MACHINE', 'Component', 'NAME', 'speed', 'other'])\n"
        "ws.append(['M3', 'PUMP', 'a_1_NICK_3', 12, 'x'])\n"
        "ws.append(['M3', 'PUMP', 'b_1_OTHER_1', True, None])\n"
        "ws.append(['M4', 'VALVE', 'c_1_NICK_1', 1.5, None])\n"
        "ws.append(['M3', 'PUMP', 'a_01_NICK_03', datetime.date(2026, 1, 2), None])\n"
        "s = wb.create_sheet('MACHINE SETTINGS')\n"
        "s.append(['MACHINE', 'SETTING', 'VALUE'])\n"
        "s.append(['M3', 'VOLTAGE', 230])\n"
        "s.append(['M3', 'UNKNOWN', 1])\n"
        "wb.save(sys.argv[1])\n",
        workbook);
    ASSERT_TRUE(Database::ManifestInterfaceImport(workbook));
    // Rows 2 and 5 both count as valid although they name the same tag. The numbers are sheet
    // rows, with the header as row 1.
    EXPECT_EQ(lastStatus().toStdString(),
              "2 Valid tags \n2 Invalid tags - Rows: 3,4 \nMANIFEST IMPORTED");
    // Machine names of invalid rows enter the list too.
    EXPECT_EQ(Database::get_root_list({"ADD", "MACHINE"}, 2), (core::List{"M3", "M4"}));
    // The two valid rows yield one atto. It is new, so it takes the default look of PUMP, with
    // TEXT replaced by its own tag: A_01_NICK_03 becomes 'A-01 NICK-03'.
    EXPECT_EQ(kind("MACHINES"),
              "[['MACHINES', 'M3', 'PUMP', 'A_01_NICK_03', {'TEXT': 'A-01 NICK-03', 'X': '10', "
              "'NICKNAME': 'NICK'}]]");
    // The later row wins, so the date replaces the 12 of row 2 and is stored as ISO text. The
    // 'other' column leaves no record.
    EXPECT_EQ(kind("DATA EDITS"),
              "[['DATA EDITS', 'M3', 'PUMP', 'A_01_NICK_03', 'SPEED', '2026-01-02T00:00:00']]");
    // Mapped, the value names the import as its source; edited afterwards,
    // the edit.
    core::FrameAutomapping::MappingData("M3");
    // The edits are mapped after the data, and the source is read only once both steps have run.
    core::FrameAutomapping::MappingEdits("M3");
    EXPECT_EQ(core::Provenance::chain("M3", "A_01_NICK_03", "SPEED"),
              QStringList{"MANIFEST IMPORT"});
    // Writes the edit directly to the store, not through an import, so its source must change.
    Database::replace_root_matrix(
        {"DATA EDITS"},
        {Value::makeList({"DATA EDITS", "M3", "PUMP", "A_01_NICK_03", "SPEED", "7"})});
    // Both mapping steps are repeated before the source of the new edit is checked.
    core::FrameAutomapping::MappingData("M3");
    core::FrameAutomapping::MappingEdits("M3");
    EXPECT_EQ(core::Provenance::chain("M3", "A_01_NICK_03", "SPEED"), QStringList{"DATA EDIT"});
    // The number 230 stays a number and the unknown setting is dropped. M4 has no settings row,
    // and entered the machine list through an invalid row, yet it gets 'NA' for VOLTAGE.
    EXPECT_EQ(kind("MACHINE SETTINGS"),
              "[['MACHINE SETTINGS', 'M3', 'VOLTAGE', 230], ['MACHINE SETTINGS', 'M4', 'VOLTAGE', "
              "'NA']]");
    // The default look itself is unchanged.
    EXPECT_EQ(kind("VISUALIZATION"),
              "[['VISUALIZATION', 'PUMP', {'TEXT': 'SAMPLE', 'X': '10', 'NICKNAME': 'NICK'}]]");

    // At level 0 any nickname is accepted.
    Database::PASSWORD_ENABLE = 0;
    // Row 3 now passes, which makes three valid rows. Row 4 is still refused, so its nickname is
    // not what rules it out.
    ASSERT_TRUE(Database::ManifestInterfaceImport(workbook));
    EXPECT_TRUE(lastStatus().startsWith("3 Valid tags \n1 Invalid tags - Rows: 4 "))
        << lastStatus().toStdString();
}

TEST_F(Manifest, SixtyMembersReachColumnBK) {
    // The members of the fixture are removed first, so that M0 falls in column D, right after the
    // three key columns.
    Database::replace_root_matrix({"ADD", "DATA"}, {});
    for (int i = 0; i < 60; ++i)
        addRecord({"ADD", "DATA", QString("M%1").arg(i)});
    Database::ManifestInterfaceExport();
    // M59 is the 60th member, so its column is 3 + 60 = 63, and BK is 2 * 26 + 11 = 63. This
    // exercises two-letter column names; the filter again ends one column further, at BL.
    EXPECT_EQ(python("import sys, openpyxl\n"
                     "ws = openpyxl.load_workbook(sys.argv[1])['MANIFEST']\n"
                     "print(ws['BK1'].value, ws.auto_filter.ref)\n",
                     exported())
                  .toStdString(),
              "M59 A1:BL11\n");
}

TEST_F(Manifest, BadWorkbooksChangeNothing) {
    // The literal of the whole store, so a change to any kind of record is noticed, not just to
    // machines.
    const std::string before = core::writeLiteral(Database::list_of_tags).toStdString();
    writeAll(path("not_zip.xlsx"), "plain text");
    // A valid archive with no workbook inside.
    python(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('hello.txt', 'hi')\n",
        path("zip.xlsx"));
    // A proper workbook whose only sheet is not called MANIFEST.
    python(
        "import sys, openpyxl\nwb = openpyxl.Workbook(); wb.active.title = 'OTHER'; "
        "wb.save(sys.argv[1])\n",
        path("sheets.xlsx"));
    // A few kilobytes that would expand past a gigabyte.
    python(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:\n"
        "        block = b'0' * (1 << 20)\n"
        "        for _ in range(1100): f.write(block)\n",
        path("bomb.xlsx"));
    // The last name is never created and stands for a missing file. The large one holds 1100
    // blocks of 1 MiB, a little over 1 GiB once unpacked.
    for (const char* name :
         {"not_zip.xlsx", "zip.xlsx", "sheets.xlsx", "bomb.xlsx", "missing.xlsx"}) {
        EXPECT_FALSE(Database::ManifestInterfaceImport(path(name))) << name;
        // Compared after every file, so a failure names the workbook that changed the store.
        EXPECT_EQ(core::writeLiteral(Database::list_of_tags).toStdString(), before) << name;
    }
}

TEST_F(Manifest, ATagOnTwoMachinesSurvivesTheRoundTrip) {
    // Tags are unique per machine only.
    addRecord({"MACHINES", "M2", "PUMP", "A_01_NICK_01",
               Value::makeDict({{"TEXT", "A-01 NICK-01"}, {"X", 77}})});
    // The same tag and member get different values on the two machines. A lookup by tag alone
    // would give both of them 10 or both 20.
    addRecord({"DATA EDITS", "M1", "PUMP", "A_01_NICK_01", "SPEED", "10"});
    addRecord({"DATA EDITS", "M2", "PUMP", "A_01_NICK_01", "SPEED", "20"});
    Database::ManifestInterfaceExport();
    ASSERT_TRUE(Database::ManifestInterfaceImport(exported()));
    // The two tags of the fixture plus the one added here.
    EXPECT_EQ(lastStatus(), "3 Valid tags \n0 Invalid tags - Rows:  \nMANIFEST IMPORTED");
    const core::List machines = Database::get_root_matrix({"MACHINES"});
    ASSERT_EQ(machines.size(), 3u) << kind("MACHINES");
    for (const char* m : {"M1", "M2"}) {
        const core::List rows = Database::get_root_matrix({"MACHINES", m, "PUMP", "A_01_NICK_01"});
        // Exactly one record per machine: none would mean that the shared tag was merged away, and
        // the access to the first row below needs one to exist.
        ASSERT_EQ(rows.size(), 1u) << m;
        // Each keeps its own look.
        EXPECT_EQ(rows[0].at(4).dict().at("X"), Value(std::string(m) == "M1" ? 55 : 77));
    }
    // Field 5 is the value, after the kind, machine, component, tag and member.
    EXPECT_EQ(Database::get_root_matrix({"DATA EDITS", "M1", "PUMP", "A_01_NICK_01", "SPEED"})
                  .at(0)
                  .at(5),
              Value("10"));
    EXPECT_EQ(Database::get_root_matrix({"DATA EDITS", "M2", "PUMP", "A_01_NICK_01", "SPEED"})
                  .at(0)
                  .at(5),
              Value("20"));
}

TEST_F(Manifest, RowsPastAStaleDeclaredRangeAreRead) {
    Database::ManifestInterfaceExport();
    // Declare a range that ends at the header row, as some writers leave it.
    python(
        "import sys, zipfile, re, shutil\n"
        "src = sys.argv[1]; tmp = src + '.tmp'\n"
        "with zipfile.ZipFile(src) as zin, zipfile.ZipFile(tmp, 'w') as zout:\n"
        "    for item in zin.infolist():\n"
        "        data = zin.read(item.filename)\n"
        "        if item.filename == 'xl/worksheets/sheet1.xml':\n"
        "            data = re.sub(rb'<dimension ref=\"[^\"]*\"/>', b'<dimension ref=\"A1:B1\"/>', "
        "data)\n"
        "        zout.writestr(item, data)\n"
        "shutil.move(tmp, src)\n",
        exported());
    // The declared range A1:B1 leaves out the NAME column and all data rows, so the import has to
    // go by the cells that are present.
    ASSERT_TRUE(Database::ManifestInterfaceImport(exported()));
    // The counts match those of an untouched export, so nothing was lost to the wrong range.
    EXPECT_EQ(lastStatus(), "2 Valid tags \n0 Invalid tags - Rows:  \nMANIFEST IMPORTED");
    EXPECT_EQ(Database::get_root_matrix({"MACHINES"}).size(), 2u);
    EXPECT_EQ(Database::get_root_matrix({"DATA EDITS"}).size(), 4u);
}

TEST_F(Manifest, PreviewShowsWhatTheImportStoresAndStoresNothing) {
    Database::ManifestInterfaceExport();
    // A store that differs from the workbook: one atto gone, a setting changed.
    Database::replace_root_matrix({"MACHINES", "M2"}, {});
    // The workbook still says '400', so this must show up as one changed setting.
    Database::replace_root_matrix({"MACHINE SETTINGS", "M1", "VOLTAGE"},
                                  {Value::makeList({"MACHINE SETTINGS", "M1", "VOLTAGE", "230"})});
    // Used twice: to show that the preview leaves the store alone, and to rebuild the records that
    // its "before" side must contain.
    const QByteArray store = core::writeLiteral(Database::list_of_tags);
    // An import reports its result as status text. A preview must stay silent, so the whole
    // message list is compared.
    const QStringList statusBefore = status_;

    const auto preview = Database::previewManifestImport(exported());
    // The preview is an optional value and is dereferenced from here on, so the test has to stop
    // if it is empty.
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(core::writeLiteral(Database::list_of_tags), store);
    EXPECT_EQ(status_, statusBefore);
    EXPECT_EQ(preview->valid, 2);
    EXPECT_TRUE(preview->invalidRows.isEmpty());
    EXPECT_EQ(core::plainLines(preview->before),
              core::plainLines(core::storeRecords(core::readLiteral(store))));

    // Applying afterwards stores exactly the preview's "after".
    ASSERT_TRUE(Database::ManifestInterfaceImport(exported()));
    EXPECT_EQ(core::plainLines(core::storeRecords(Database::list_of_tags)),
              core::plainLines(preview->after));
    // The store held no data edits, so all four from the workbook appear as additions. M1 keeps
    // its atto and is not listed under ATTOS, while the removed one of M2 returns.
    EXPECT_EQ(core::diffText(core::diffRecords(preview->before, preview->after)).toStdString(),
              "ATTOS\n"
              "  + ATTO M2 B_02_NICK_01: 'PUMP'\n"
              "SETTINGS\n"
              "  ~ SETTING M1 VOLTAGE: '230' -> '400'\n"
              "DATA EDITS\n"
              "  + DATA EDIT M1 A_01_NICK_01 NOTE: '=HYPERLINK(\"x\")'\n"
              "  + DATA EDIT M1 A_01_NICK_01 SPEED: '1500'\n"
              "  + DATA EDIT M2 B_02_NICK_01 NOTE: '=HYPERLINK(\"x\")'\n"
              "  + DATA EDIT M2 B_02_NICK_01 SPEED: '1500'\n");

    // A workbook that cannot be opened gives no preview at all, which callers can tell from a
    // preview without changes.
    EXPECT_FALSE(Database::previewManifestImport(path("none.xlsx")).has_value());
}

// An import stores every value cell as a data edit, even one the user never touched. The
// comparison must therefore separate cells that repeat the present value, which are only pinned,
// from those that alter it.
TEST(ManifestChanges, CellsEqualToTheValueNowArePinnedTheOthersChange) {
    auto rec = [](std::initializer_list<Value> fields) { return Value::makeList(fields); };
    auto atto = [&](const char* tag) {
        return rec({"MACHINES", "M1", "PUMP", tag, Value::makeDict({{"X", 1}})});
    };
    auto edit = [&](const char* tag, const char* member, const char* value) {
        return rec({"DATA EDITS", "M1", "PUMP", tag, member, value});
    };
    // T5 is left out on purpose, since it exists only as a leftover mapped value until the import
    // brings it back.
    const core::List attosNow{atto("T1"), atto("T2"), atto("T3"), atto("T4"), atto("T6")};
    core::List before = attosNow;
    // T1 and T2 are mapped, T3 and T4 carry edits, T5 was deleted after
    // its mapping, T6 is not mapped yet.
    before.push_back(rec(
        {"VIEWER DATA", "M1", "PUMP", "T1", Value::makeDict({{"SPEED", 1500}, {"NOTE", "a"}})}));
    before.push_back(
        rec({"VIEWER DATA", "M1", "PUMP", "T2", Value::makeDict({{"SPEED", "1500"}})}));
    // T3 has the same value both as mapped data and as an edit, so its cell changes nothing.
    before.push_back(rec({"VIEWER DATA", "M1", "PUMP", "T3", Value::makeDict({{"SPEED", "7"}})}));
    before.push_back(rec({"VIEWER DATA", "M1", "PUMP", "T5", Value::makeDict({{"SPEED", "9"}})}));
    before.push_back(edit("T3", "SPEED", "7"));
    // T4 has an edit but no mapped data, and the new list has no edit for it, so the edit is
    // reported as removed.
    before.push_back(edit("T4", "SPEED", "8"));

    core::List after = attosNow;
    after.push_back(atto("T5"));
    // The edits as the import would store them. All values are text, including the one that is
    // mapped as a number.
    for (const auto& [tag, member, value] :
         std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"T1", "SPEED", "1500"},  // the mapped number, as a cell gives it
             {"T1", "NOTE", "b"},
             {"T2", "SPEED", "1600"},
             {"T3", "SPEED", "7"},  // its edit
             {"T5", "SPEED", "9"},  // an atto that comes back
             {"T6", "SPEED", "1"},
         }) {
        after.push_back(edit(tag, member, value));
    }

    const core::ManifestChanges changes = core::manifestChanges(before, after, before);
    // T1 SPEED is the number 1500 now and '1500' in the cell; they count as equal, so it is
    // pinned. T5 also matches its leftover '9', but its atto is not in the old list, so the value
    // counts as added. T6 has no present value and is added too.
    EXPECT_EQ(core::manifestChangesText(changes, true).toStdString(),
              "ATTOS\n"
              "  + ATTO M1 T5: 'PUMP'\n"
              "DATA EDITS\n"
              "  ~ DATA VALUE M1 T1 NOTE: 'a' -> 'b'\n"
              "  ~ DATA VALUE M1 T2 SPEED: '1500' -> '1600'\n"
              "  - DATA EDIT M1 T4 SPEED: '8'\n"
              "  + DATA VALUE M1 T5 SPEED: '9'\n"
              "  + DATA VALUE M1 T6 SPEED: '1'\n"
              "2 VALUES PINNED AS DATA EDITS, UNCHANGED\n"
              "  = DATA VALUE M1 T1 SPEED: '1500'\n"
              "  = DATA VALUE M1 T3 SPEED: '7'\n");
    // With false, the lines for the single pinned values are left out, so a large workbook does
    // not bury the real changes.
    EXPECT_EQ(core::manifestChangesText(changes, false).toStdString().find("  = "),
              std::string::npos);
}
