/*
 * Checks the GENESCRIPTS page of a component under a generator: which controls each access level
 * gets, how a typed script is stored, and what UPDATE ALL METHODS writes. That command puts the
 * method call into the script, shown and stored, and the method definitions into the generator's
 * LIBRARY_CONFIGURATION.py, so the tests read the text view, the records and the file on disk. The
 * last test makes the archive copy fail and expects a message with the library left as it was.
 */
#include "support/gui_fixture.h"

#include <QDir>
#include <QFile>

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class GenescriptsPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "COMPONENT", "MOTOR_DRIVE"});
        add({"ADD", "GENERATOR", "G"});
    }
    // The found pointer turns into a bool: a control counts as present when the page holds a
    // widget of that object name.
    static bool has(const char* objectName) { return page()->findChild<QWidget*>(objectName); }
};

}  // namespace

TEST_F(GenescriptsPage, WhatEachLevelMayDo) {
    struct Case {
        int level;
        bool update, save, text;
    };
    // A lower number grants more: level 3 has the list alone, level 2 adds the update button, and
    // level 1 adds SAVE and the text itself.
    for (const Case c :
         {Case{3, false, false, false}, Case{2, true, false, false}, Case{1, true, true, true}}) {
        openProject("P", c.level);
        doubleClickTree({"GENESCRIPTS", "G", "MOTOR_DRIVE"});
        EXPECT_EQ(title(), "MOTOR_DRIVE - GENESCRIPTS") << c.level;
        EXPECT_EQ(status(), "MOTOR DRIVE") << c.level;
        EXPECT_TRUE(has("list_01")) << c.level;
        EXPECT_EQ(has("header_toggle"), c.update) << c.level;
        EXPECT_EQ(has("header_button"), c.save) << c.level;
        EXPECT_EQ(has("log_text"), c.text) << c.level;
    }
}

TEST_F(GenescriptsPage, SavesTheTypedScriptAndUpdatesTheMethodCall) {
    openProject("P", 1);
    doubleClickTree({"GENESCRIPTS", "G", "MOTOR_DRIVE"});
    ASSERT_TRUE(textView());
    // A component with no stored script opens with a header made from its name, between two rules
    // of 80 characters.
    EXPECT_EQ(textView()->toPlainText(),
              QString(80, '#') + "\n#MOTOR_DRIVE\n" + QString(80, '#') + "\n");
    // The script's title names its generator as well: two generators' scripts
    // of one component do not look alike.
    EXPECT_EQ(page()->findChild<QLabel*>("panel_title")->text(), "G > MOTOR_DRIVE");

    // Tab moves to the next control; a tab still comes in with pasted text.
    typeInto(textView(), "x = 1\n");
    textView()->insertPlainText("\tstep\n");
    settle();
    clickButton("SAVE");
    // The text typed was "x = 1", a line end, a tab, "step" and a line end. Saving turns the tab
    // into four blanks and drops the last line end, and the view then shows the stored form.
    EXPECT_EQ(records({"GENESCRIPTS"}),
              "[['GENESCRIPTS', 'G', 'MOTOR_DRIVE', 'x = 1\\n    step']]");
    EXPECT_EQ(status(), "Generator saved");
    EXPECT_EQ(textView()->toPlainText(), "x = 1\n    step");

    clickButton("UPDATE ALL METHODS");
    EXPECT_EQ(status(), "Methods Updated");
    const QStringList lines = textView()->toPlainText().split('\n');
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"x = 1", "    step"}));
    EXPECT_TRUE(lines.value(2).startsWith("Configuration . addMotorDrive ("))
        << lines.value(2).toStdString();
    EXPECT_NE(records({"GENESCRIPTS", "G", "MOTOR_DRIVE"}).find("Configuration . addMotorDrive ("),
              std::string::npos);

    clickListItem("list_01", " tag_name ");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " tag_name ");
}

TEST_F(GenescriptsPage, UpdateWritesTheLibraryMethodsAndTheStartScriptsCall) {
    // This setting is what gives addInitialize its setting_voltage argument, in the call and in
    // the library's definition.
    add({"ADD", "SETTINGS", "VOLTAGE"});
    // The generator's configuration library; the update fills in its methods.
    const QString library = workspaceFile("CORVANE/LIBRARIES/G/LIBRARY_CONFIGURATION.py");
    // QFile creates a missing file but not a missing folder, so the path has to exist before the
    // open.
    QDir().mkpath(QFileInfo(library).absolutePath());
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("class Configuration:\n");
    // Closing flushes the class line to disk before the command reads it, and lets the same QFile
    // be opened again for reading below.
    file.close();

    openProject("P", 1);
    doubleClickTree({"GENESCRIPTS", "G", "INITIALIZE"});
    clickButton("UPDATE ALL METHODS");
    EXPECT_TRUE(textView()->toPlainText().endsWith(
        "\nConfiguration . addInitialize (  machine_name = machine_name  ,  setting_voltage = "
        "setting_voltage  )"))
        << textView()->toPlainText().toStdString();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("    @staticmethod\n    def addMotorDrive (  machine_name = \"NA\" "))
        << text.toStdString();
    // In the definition the arguments default to "NA" and the body is a bare pass, while the call
    // in the script hands on variables of the same names.
    EXPECT_TRUE(
        text.contains("    def addInitialize (  machine_name = \"NA\"  ,  setting_voltage = "
                      "\"NA\"  ):\n        pass\n"))
        << text.toStdString();
}

// Every page control runs under the window's command guard: a failed write
// inside UPDATE ALL METHODS ends the command with a message in the status
// line, and the program goes on.
TEST_F(GenescriptsPage, AFailedLibraryWriteEndsTheCommandWithAMessage) {
    const QString folder = workspaceFile("CORVANE/LIBRARIES/G/");
    QDir().mkpath(folder);
    QFile library(folder + "LIBRARY_CONFIGURATION.py");
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write("class Configuration:\n");
    library.close();
    // A plain file where the archive folder belongs: the archive copy cannot be written.
    QFile archive(folder + "ARCHIVE");
    // Opening for writing is enough to create the empty file; nothing needs to be written into it.
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();

    openProject("P", 1);
    doubleClickTree({"GENESCRIPTS", "G", "MOTOR_DRIVE"});
    EXPECT_NO_THROW(clickButton("UPDATE ALL METHODS"));
    EXPECT_TRUE(status().startsWith("FILE NOT WRITTEN: ")) << status().toStdString();
    EXPECT_EQ(title(), "MOTOR_DRIVE - GENESCRIPTS");
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    // The library still holds only its first line: a failed archive copy has to end the command
    // before the library is rewritten.
    EXPECT_EQ(library.readAll(), "class Configuration:\n");
}
