#include "support/gui_fixture.h"

#include <gtest/gtest.h>

using core::Database;

namespace {

class AddPage : public GuiFixture {
  protected:
    static QString selected() {
        auto* label = page()->findChild<QLabel*>("list_02_selected");
        return label ? label->text() : QString();
    }
    // Types any text, letters beyond Latin-1 included, as a keyboard would.
    static void typeText(QWidget* field, const QString& text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : text) {
            if (ch == QLatin1Char('\n'))
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
        }
    }
};

}  // namespace

TEST_F(AddPage, EditsAWorkingListThatOnlySaveStores) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "MACHINE", "M1"});
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", core::Value::makeDict()});
    openProject("P", 1);
    chooseMenu("ADD", "COMPONENT");
    EXPECT_EQ(title(), "COMPONENT");
    EXPECT_EQ(tableHeader(), QStringList{"VALUE"});  // TYPE and SUBTYPE are hidden
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"PUMP"}}));

    // One name per line, normalised; blanks, numbers and repeats are dropped.
    typeInto(textInput(), "pump_a\n 3Pump_A \n\n123\n");
    clickButton("ADD");
    EXPECT_EQ(textInput()->toPlainText(), "");
    EXPECT_EQ(listItems("list_01"), (QStringList{"PUMP", "PUMP_A"}));
    EXPECT_EQ(listItems("list_02"), (QStringList{"PUMP", "PUMP_A"}));
    EXPECT_EQ(tableRows(), (QList<QStringList>{{"PUMP"}, {"PUMP_A"}}));

    clickListItem("list_02", "PUMP_A");
    EXPECT_EQ(selected(), "PUMP_A");
    clickButton("DOWN");  // at the end already: nothing moves
    EXPECT_EQ(listItems("list_02"), (QStringList{"PUMP", "PUMP_A"}));
    clickButton("UP");
    EXPECT_EQ(listItems("list_02"), (QStringList{"PUMP_A", "PUMP"}));
    EXPECT_EQ(selected(), "PUMP_A");
    clickListItem("list_01", "PUMP");
    EXPECT_EQ(listItems("list_01"), QStringList{"PUMP_A"});
    EXPECT_EQ(records({"ADD", "COMPONENT"}), "[['ADD', 'COMPONENT', 'PUMP']]");

    clickButton("SAVE");
    EXPECT_EQ(records({"ADD", "COMPONENT"}), "[['ADD', 'COMPONENT', 'PUMP_A']]");
    EXPECT_EQ(records({"MACHINES"}), "[]") << "the deleted component's attos go";
    EXPECT_EQ(status(), "Project Configuration Saved");
    EXPECT_TRUE(treeItem({"MACHINES", "M1", "PUMP_A"}));
    EXPECT_FALSE(treeItem({"MACHINES", "M1", "PUMP"}));
}

TEST_F(AddPage, TypedNamesAreNormalisedForTheirList) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "MACHINE", "M1"});
    openProject("P", 1);
    struct Case {
        const char* list;
        const char* typed;
        QStringList names;
    };
    const Case cases[] = {
        // Blanks and leading digits go; "_" stays; repeats and digit-only lines add nothing.
        {"COMPONENT", "pump_a\n 3Pump_A \n\n123\npump", {"PUMP", "PUMP_A"}},
        // A "-" is dropped, not turned into "_".
        {"COMPONENT", "pump-a", {"PUMP", "PUMPA"}},
        // Machine names never hold the tag separator.
        {"MACHINE", "pump_a\nline-2", {"M1", "PUMPA", "LINE2"}},
        {"DATA", "speed\nSpeed", {"SPEED"}},
    };
    for (const Case& c : cases) {
        chooseMenu("ADD", c.list);
        typeInto(textInput(), c.typed);
        clickButton("ADD");
        EXPECT_EQ(listItems("list_01"), c.names) << c.list << " " << c.typed;
    }
}

TEST_F(AddPage, NamesScriptsCannotUseAreNotAdded) {
    add({"ADD", "MACHINE", "M1"});
    openProject("P", 1);
    // Normalised, these keep characters the scripting language does not read
    // as themselves: components, members and settings become script names.
    const QString typed = QString::fromUtf8("x²\nｐｕｍｐ\nvalve");
    for (const char* list : {"COMPONENT", "DATA", "SETTINGS"}) {
        chooseMenu("ADD", list);
        typeText(textInput(), typed);
        clickButton("ADD");
        EXPECT_EQ(listItems("list_01"), QStringList{"VALVE"}) << list;
        EXPECT_EQ(status(), QString::fromUtf8("NOT ADDED: \"X²\", \"ＰＵＭＰ\" (names are letters, "
                                              "digits and _, beginning with a letter)"));
    }
    // Machine names are only ever quoted.
    chooseMenu("ADD", "MACHINE");
    typeText(textInput(), typed);
    clickButton("ADD");
    EXPECT_EQ(listItems("list_01"),
              (QStringList{"M1", QString::fromUtf8("X²"), QString::fromUtf8("ＰＵＭＰ"), "VALVE"}));
}
