/*
 * Checks the DEFAULT DATA pages: the table of default values per component, the script compiled
 * from it, and the ALL script that is typed by hand. A double click in the table stores the typed
 * expression, and the component's TABLE SCRIPT then shows it as an addScript call. The compiled
 * script can only be read, while the ALL script has a SAVE button and a gutter of line numbers.
 */
#include "support/gui_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class DefaultDataPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "DATA", "SPEED"});
        add({"ADD", "DATA", "VOLTAGE"});
        openProject("P", 1);
    }
};

}  // namespace

TEST_F(DefaultDataPage, ADoubleClickStoresTheTypedDefaultOfThatMember) {
    doubleClickTree({"DEFAULT DATA", "PUMP", "TABLE"});
    EXPECT_EQ(title(), "DEFAULT DATA > TABLE > PUMP");
    EXPECT_EQ(status(), "Edit Data Default Values");
    EXPECT_EQ(tableHeader(), (QStringList{"DATA", "DEFAULT VALUE"}));
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"SPEED", "NA"}, {"VOLTAGE", "NA"}}));
    // The input starts as an expression with its quotes, where the table shows the plain value.
    EXPECT_EQ(headerInput()->text(), "\"NA\"");

    typeInto(headerInput(), "24");
    doubleClickRow(1);
    // One record holds the whole table as a dict, so storing VOLTAGE also writes SPEED with its
    // NA.
    EXPECT_EQ(records({"DEFAULT DATA", "PUMP", "TABLE"}),
              "[['DEFAULT DATA', 'PUMP', 'TABLE', {'SPEED': 'NA', 'VOLTAGE': '24'}]]");
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"SPEED", "NA"}, {"VOLTAGE", "24"}}));
    EXPECT_EQ(headerInput()->text(), "\"NA\"");

    // NA puts the entry back without storing anything.
    typeInto(headerInput(), "junk");
    clickButton("NA");
    EXPECT_EQ(headerInput()->text(), "\"NA\"");
    EXPECT_EQ(tableRows()[1], (QStringList{"VOLTAGE", "24"}));

    // The names an expression may use go to the clipboard.
    clickListItem("list_01", "tag_unit_number");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tag_unit_number");

    // The component's table script is compiled from the table.
    doubleClickTree({"DEFAULT DATA", "PUMP", "TABLE SCRIPT"});
    ASSERT_TRUE(textView());
    // The stored 24 reaches the script inside str(), so the mapping gets a text and not a number.
    EXPECT_TRUE(
        textView()->toPlainText().contains("addScript( 0 , 100 , PUMP , VOLTAGE , str(24) )"));
    EXPECT_FALSE(page()->findChild<QPushButton*>("header_button"));
    // It is for reading: typing into it changes nothing.
    const QString compiled = textView()->toPlainText();
    // The keys are sent straight to the text view, so an editable view would take them in.
    QTest::keyClicks(textView(), "typed");
    EXPECT_EQ(textView()->toPlainText(), compiled);
}

TEST_F(DefaultDataPage, TheAllScriptIsTypedAndSaved) {
    doubleClickTree({"DEFAULT DATA", "ALL", "TABLE SCRIPT"});
    ASSERT_TRUE(textView());
    EXPECT_EQ(textView()->toPlainText(), "#SCRIPT - ALL");
    EXPECT_EQ(page()->findChild<QPlainTextEdit*>("log_gutter")->toPlainText(), "001");
    // Tab moves to the next control; a tab still comes in with pasted text.
    typeInto(textView(), "if True:\n");
    textView()->insertPlainText("\taddScript(1, 1, PUMP, SPEED, 5)\n");
    settle();
    // The text has two line ends, and the empty line after the last one is numbered too: three
    // numbers for two lines of script.
    EXPECT_EQ(page()->findChild<QPlainTextEdit*>("log_gutter")->toPlainText(), "001\n002\n003");
    clickButton("SAVE");
    // Tabs become four blanks; the last line end goes.
    EXPECT_EQ(
        records({"DEFAULT DATA", "ALL"}),
        "[['DEFAULT DATA', 'ALL', 'TABLE SCRIPT', 'if True:\\n    addScript(1, 1, PUMP, SPEED, "
        "5)']]");
    EXPECT_EQ(textView()->toPlainText(), "if True:\n    addScript(1, 1, PUMP, SPEED, 5)");

    // A function's entry copies a whole call with sample arguments, while a list entry copies
    // itself.
    clickListItem("list_01", "addScript");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "addScript( 0 , 100 , \"C\" , \"D\" , \"V\" )");
    clickListItem("list_01", "LIST_COMPONENTS[PUMP]");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "LIST_COMPONENTS[PUMP]");
}

TEST_F(DefaultDataPage, AStoredTableFollowsTheCurrentDataMembers) {
    add({"DEFAULT DATA", "PUMP", "TABLE",
         core::Value::makeDict({{"GONE", "'x'"}, {"SPEED", "1500"}})});
    doubleClickTree({"DEFAULT DATA", "PUMP", "TABLE"});
    // The table is built from the current data members: GONE is no longer one and is left out,
    // SPEED keeps its 1500, and VOLTAGE, missing from the stored dict, gets NA.
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"SPEED", "1500"}, {"VOLTAGE", "NA"}}));
}
