#include "core/store/database.h"
#include "support/manifest_fixture.h"

#include <QProcess>
#include <QStandardPaths>

using core::Database;
using core::Value;

// Runs a spreadsheet program (seconds per workbook): registered apart from
// the core tests so that they stay fast.
TEST_F(Manifest, AWorkbookSavedByASpreadsheetProgramImports) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ASSERT_FALSE(soffice.isEmpty()) << "libreoffice-calc is part of the dependencies";
    Database::replace_root_matrix({"MACHINE SETTINGS", "M1", "VOLTAGE"},
                                  {Value::makeList({"MACHINE SETTINGS", "M1", "VOLTAGE", true})});
    Database::ManifestInterfaceExport();
    const QString out = path("resaved");
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=file://" + path("lo-profile"), "--headless",
                      "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", out, exported()});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString resaved = out + "/P_MANIFEST.xlsx";
    ASSERT_TRUE(QFile::exists(resaved)) << p.readAllStandardError().toStdString();

    ASSERT_TRUE(Database::ManifestInterfaceImport(resaved));
    EXPECT_EQ(lastStatus().toStdString(),
              "2 Valid tags \n0 Invalid tags - Rows:  \nMANIFEST IMPORTED");
    EXPECT_EQ(Database::get_root_matrix({"MACHINES"}).size(), 2u);
    EXPECT_EQ(kind("DATA EDITS").find("'SPEED', '1500'") != std::string::npos, true)
        << kind("DATA EDITS");
    // A boolean comes back as a boolean (the program stores it as a formula
    // with a cached value).
    EXPECT_EQ(kind("MACHINE SETTINGS"),
              "[['MACHINE SETTINGS', 'M1', 'VOLTAGE', True], ['MACHINE SETTINGS', 'M2', 'VOLTAGE', "
              "'NA']]");
}
