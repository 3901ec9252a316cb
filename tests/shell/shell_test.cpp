/*
 * Tests the window as a whole: menus, tree, pop-ups, pages and a few free-standing helpers. A
 * typical test adds records, sets the level and project name on Database, and lets
 * FrameBody::UpdateFrameWithScript build a page from a path such as MACHINES, LINE1, PUMP. It then
 * fetches the page object by name, calls the methods behind its buttons directly, and compares
 * stored records, page lists and widgets. Records, pages and the current frame are reached through
 * statics, so the fixture resets that state around each test.
 */
#include "shell/gui_state.h"
#include "database/configuration.h"
#include "database/database.h"
#include "database/generator.h"
#include "database/value_literal.h"
#include "generation/generator_config.h"
#include "pages/framework/frame_logs.h"
#include "pages/framework/style_slots.h"
#include "pages/framework/system_config.h"
#include "pages/framework/frame_colors_page.h"
#include "pages/framework/widgets/x11_colours.h"
#include "pages/model/attos_page.h"
#include "pages/model/database_config.h"
#include "pages/model/database_config_page.h"
#include "pages/model/widgets/sketch_canvas.h"
#include "pages/model/viewers_page.h"
#include "shell/frame_body.h"
#include "shell/frame_header.h"
#include "shell/master_frame.h"
#include "shell/navigation_tree.h"
#include "shell/popups.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using core::Database;
using core::Value;

namespace {

// Gives each test a fresh window on a temporary workspace. Members are destroyed in reverse order,
// so the directory, declared first, outlives the window even if TearDown did not release it.
class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        // A directory that could not be created ends the test here, before its path is used for
        // the configuration and workspace.
        ASSERT_TRUE(dir_.isValid());
        // The variable is set before the reset and before the window is built, so whichever of
        // them reads the configuration finds the temporary one.
        qputenv("CORVANE_CONFIG", dir_.filePath("corvane.ini").toUtf8());
        gui::resetGuiState();
        core::Generator::WORKSPACE_DIR = dir_.path();
        window_ = std::make_unique<gui::MasterFrame>();
    }
    void TearDown() override {
        window_.reset();
        // Widgets queued with deleteLater are destroyed now, before the shared state is reset and
        // the next test builds its own window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gui::resetGuiState();
    }

    // Stores one record given as a flat list. The leading fields act as its path: a record
    // starting with ADD, MACHINE is later found by asking for either ADD or ADD, MACHINE.
    static void add(std::initializer_list<Value> fields) {
        Database::add_tag_to_Database(Value::makeList(fields));
    }

    // "MENU: entry|entry" per menu of the bar, entries trimmed.
    QStringList menus() const {
        QStringList out;
        for (QAction* a : window_->menuBar()->actions()) {
            QStringList entries;
            // The entry text is trimmed because labels are padded. Each action on the bar is
            // expected to own a menu, as the pointer is not checked.
            for (QAction* e : a->menu()->actions())
                entries.push_back(e->isSeparator() ? "-" : e->text().trimmed());
            out.push_back(a->text() + ": " + entries.join("|"));
        }
        return out;
    }

    QTemporaryDir dir_;
    std::unique_ptr<gui::MasterFrame> window_;
};

}  // namespace

TEST_F(Shell, StartsWithTitleStatusAndOnlyWhatLevelFiveAllows) {
    EXPECT_EQ(window_->windowTitle(), "CORVANE V.03.08 BY HALVERD");
    // Without a project, level 5 gets one menu, and that menu has neither PROJECT NAME nor PROJECT
    // SAVE.
    EXPECT_EQ(menus(), QStringList{"PROJECT: ACCESS LEVEL|-|PROJECT OPEN"});
    // Asserted, not expected, since the lines below follow this pointer.
    ASSERT_TRUE(gui::MasterFrame::logs_label);
    EXPECT_FALSE(gui::MasterFrame::logs_label->text().isEmpty());
    core::FrameLogs::DisplayLog("hello");
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "hello");
    EXPECT_EQ(gui::FrameNavigationTree::tree->topLevelItemCount(), 0);
    EXPECT_EQ(gui::FrameNavigationTree::tree->headerItem()->text(0), "");
    EXPECT_EQ(Database::get_root_matrix({"FRAME COLORS"}).size(), 4u);
}

TEST_F(Shell, MenusFollowLevelAndProject) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    struct Case {
        int level;
        bool open;
        QStringList menus;
    };
    // Part of the PROJECT menu that the level 2 and level 1 rows have in common.
    const QString project4 =
        "PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT SAVE|PROJECT OPEN|PROJECT INFO|-|MANIFEST "
        "EXPORT|MANIFEST IMPORT";
    // Each row is a level, whether a project is open, and the full bar in order. The order of
    // menus and entries counts, since the texts are compared as a whole.
    const Case cases[] = {
        {4, false, {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT OPEN"}},
        {5,
         true,
         {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT SAVE|PROJECT OPEN|PROJECT INFO",
          "ADD: MACHINE", "GENERATE MACHINE FILES: ALL|G"}},
        {2,
         true,
         {project4 + "|-|ENGINE EXPORT|ENGINE IMPORT|-|GENERATOR IMPORT|GENERATOR DELETE",
          "ADD: SETTINGS|MACHINE|COMPONENT|DATA", "MACHINE SETTINGS: MODIFY",
          "GENERATE MACHINE FILES: ALL|G"}},
        {1,
         true,
         {project4 +
              "|-|ENGINE EXPORT|ENGINE IMPORT|-|GENERATOR IMPORT|GENERATOR DELETE|GENERATOR EXPORT",
          "ADD: SETTINGS|MACHINE|COMPONENT|DATA|GENERATOR", "MACHINE SETTINGS: MODIFY",
          "MAPPING: DATA TABLE", "GENERATE MACHINE FILES: ALL|G", "CONFIG GENERATORS: MODIFY"}},
        {0,
         false,
         {"PROJECT: ACCESS LEVEL|-|PROJECT NAME|PROJECT OPEN", "FRAME COLORS: A|B|C|D",
          "MAPPING: ALL|DATA TABLE|DATA EDITS|CHILDS|AI", "CONFIG EDITS: PUMP"}},
    };
    for (const Case& c : cases) {
        Database::PASSWORD_ENABLE = c.level;
        // A non-empty project name is what counts as an open project here.
        Database::PROJECT_FILE_NAME = c.open ? "P" : "";
        gui::FrameHeader::UpdateFrame();
        EXPECT_EQ(menus().join("\n").toStdString(), c.menus.join("\n").toStdString()) << c.level;
    }
    // Labels are padded to 12 characters; longer ones stay whole.
    EXPECT_EQ(gui::FrameHeader::padded("A"), "A           ");
    EXPECT_EQ(gui::FrameHeader::padded("GENERATOR EXPORT"), "GENERATOR EXPORT");
}

TEST_F(Shell, TreeOfATwoMachineProjectDispatchesItsLeaves) {
    add({"ADD", "MACHINE", "L2"});
    add({"ADD", "MACHINE", "L1"});
    add({"ADD", "COMPONENT", "C"});
    Database::PROJECT_FILE_NAME = "Plant";
    // Name and records were written straight to Database, so the tree is refreshed by this call
    // and its pointer fetched afterwards.
    core::FrameDatabaseConfig::cleanConfigurationVisualization();
    QTreeWidget* tree = gui::FrameNavigationTree::tree;
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->headerItem()->text(0), "Plant");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* machines = tree->topLevelItem(0);
    EXPECT_EQ(machines->text(0), "MACHINES");
    ASSERT_EQ(machines->childCount(), 2);
    // L2 was added first, so finding L1 at index 0 shows that the machines are sorted by name and
    // not kept in the order they were added.
    EXPECT_EQ(machines->child(0)->text(0), "L1");
    QTreeWidgetItem* leaf = machines->child(0)->child(0);
    EXPECT_EQ(leaf->text(0), "C");

    gui::FrameNavigationTree::OnDoubleClick(machines);  // not a leaf: nothing
    gui::FrameNavigationTree::OnDoubleClick(leaf);
    // The double click on C must build the page in the body frame; the title names the parent
    // node, the machine, and the component goes to SUBSYSTEM_SELECTED.
    auto* title = gui::FrameBody::parent_frame->findChild<QLabel*>("header_title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "L1");  // the machines page of L1, component C
    EXPECT_EQ(gui::FrameAttos::SUBSYSTEM_SELECTED, "C");

    // At level 1 the DEFAULT DATA entries come, never those of type AI.
    Database::PASSWORD_ENABLE = 1;
    gui::FrameNavigationTree::UpdateFrame();
    // Read again after the update, so the check holds whether or not the tree widget was replaced.
    tree = gui::FrameNavigationTree::tree;
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tops.push_back(tree->topLevelItem(i)->text(0));
    EXPECT_EQ(tops, (QStringList{"VISUALIZATION", "MACHINES", "DEFAULT DATA", "VIEWER CHILDS",
                                 "VIEWER DATA"}));
    // Looks through the whole depth of the tree, and for the exact text, so names that merely
    // contain AI would not count.
    const auto ai = tree->findItems("AI", Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_TRUE(ai.isEmpty());
}

TEST_F(Shell, BuildersCreateOnceAndRebuildInPlace) {
    gui::Frames* page = gui::Frames::getFrame("MACHINES");
    ASSERT_TRUE(page);
    // The builders below place their widgets in this frame, so it has to be set first.
    page->UpdateParentFrame(gui::FrameBody::parent_frame);
    page->header_title = "FIRST";
    page->AddHeaderFrame();
    page->AddHeaderLabel();
    page->header_title = "SECOND";
    // The label is created once: a second call keeps the existing widget and its first text, which
    // is why FIRST is expected and not SECOND.
    page->AddHeaderLabel();
    page->header_toggle_title = "ONE";
    page->AddHeaderCmdToggle(10);
    page->header_toggle_title = "TWO";
    // Toggle and input behave differently from the label: the second call leaves one widget, but
    // with the new text, TWO and again. Code that wants a new title cannot rely on calling the
    // label builder twice.
    page->AddHeaderCmdToggle(10);
    page->header_input_default = "typed";
    page->AddHeaderTextInput(10, 10);
    page->header_input_default = "again";
    page->AddHeaderTextInput(10, 10);
    QWidget* area = gui::FrameBody::parent_frame;
    EXPECT_EQ(area->findChildren<QLabel*>("header_title").size(), 1);
    EXPECT_EQ(area->findChild<QLabel*>("header_title")->text(), "FIRST");
    EXPECT_EQ(area->findChildren<QPushButton*>("header_toggle").size(), 1);
    EXPECT_EQ(area->findChild<QPushButton*>("header_toggle")->text(), "TWO");
    EXPECT_EQ(area->findChildren<QLineEdit*>("header_input_entry").size(), 1);
    EXPECT_EQ(area->findChild<QLineEdit*>("header_input_entry")->text(), "again");
}

TEST_F(Shell, PopUpsShareOneSlot) {
    gui::Popups::PopUpEditProjectName();
    // Held in a QPointer and compared with the slot below, to show that the second request neither
    // replaced nor closed this window.
    QPointer<QWidget> rename = gui::Popups::FRAME_CHANGE_USER_ROOT;
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->windowTitle(), "PROJECT NAME");
    gui::Popups::PopUpChangeUser();  // the slot is taken: nothing opens
    EXPECT_EQ(gui::Popups::FRAME_CHANGE_USER_ROOT.data(), rename.data());

    rename->findChild<QLineEdit*>("popup_entry")->setText("Line A");
    rename->findChild<QPushButton*>("popup_button")->click();
    // The rename window is deleted later, not at once, so the deletion is forced before the slot
    // is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Database::PROJECT_FILE_NAME, "Line A");
    EXPECT_EQ(gui::FrameNavigationTree::tree->headerItem()->text(0), "Line A");
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "Project renamed as Line A");
    EXPECT_TRUE(gui::Popups::FRAME_CHANGE_USER_CLOSED());

    // With the slot free again the same call that did nothing above now opens its window, titled
    // with the current level.
    gui::Popups::PopUpChangeUser();
    ASSERT_TRUE(gui::Popups::FRAME_CHANGE_USER_ROOT);
    EXPECT_EQ(gui::Popups::FRAME_CHANGE_USER_ROOT->windowTitle(), "ACCESS LEVEL - LEVEL 5");
    EXPECT_EQ(gui::Popups::FRAME_CHANGE_USER_ROOT->findChild<QLineEdit*>("popup_entry")->echoMode(),
              QLineEdit::Password);
}

TEST(X11Colours, EveryOfferedColourHasAValue) {
    for (const QString& name : core::FrameVisualization::getColors()) {
        // A name offered in the lists but unknown to the lookup would give an invalid colour; the
        // streamed name tells which one.
        EXPECT_TRUE(gui::x11Colour(name).isValid()) << name.toStdString();
    }
    // gray35 is 35 percent of 255, about 89, which is 59 in hexadecimal.
    EXPECT_EQ(gui::x11Colour("gray35").name(), "#595959");
    // The lookup must accept capitals and a space inside the name.
    EXPECT_EQ(gui::x11Colour("Light Grey").name(), "#d3d3d3");
}

TEST(PageKit, ListWidthsAndLineNumbers) {
    EXPECT_EQ(gui::Frames::listWidth({}), 26);
    // The width follows the longest entry plus 6: 30 characters give 36. The empty list above
    // still gets a width of 26.
    EXPECT_EQ(gui::Frames::listWidth({QString(30, 'x'), "short"}), 36);
    // Empty text still counts as one line.
    EXPECT_EQ(gui::Frames::lineNumbers(""), "001");
    EXPECT_EQ(gui::Frames::lineNumbers("a\nb"), "001\n002");
    // 999 line breaks make 1000 lines. Numbers are padded to three digits but not cut, so the last
    // one has four.
    EXPECT_TRUE(gui::Frames::lineNumbers(QString(999, '\n')).endsWith("999\n1000"));
}

TEST_F(Shell, AddPageEditsTheWorkingListAndSaves) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "MACHINE", "M1"});
    // This atto belongs to PUMP; it is here so that deleting the component further down has
    // something to take along.
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
    Database::PASSWORD_ENABLE = 1;
    Database::PROJECT_FILE_NAME = "P";
    gui::FrameBody::UpdateFrameWithScript({"ADD", "COMPONENT"});
    // getFrame returns the base type, and names() belongs to the derived page. The cast is
    // unchecked, so the key ADD has to stand for this class.
    auto* page = static_cast<gui::FrameDatabaseConfig*>(gui::Frames::getFrame("ADD"));
    QWidget* area = gui::FrameBody::parent_frame;
    auto* table = area->findChild<QTreeWidget*>("table");
    // On failure the lambda prints the object names that do exist in the frame; it does not run
    // when the table is found.
    ASSERT_TRUE(table) << [&] {
        std::string names;
        for (QObject* o : area->findChildren<QObject*>())
            names += o->objectName().toStdString() + " ";
        return names;
    }();
    // In a stored record the first two fields are the path, ADD and COMPONENT, and the third is
    // the name; the visible column is the third one.
    EXPECT_TRUE(table->isColumnHidden(0));
    EXPECT_TRUE(table->isColumnHidden(1));
    EXPECT_FALSE(table->isColumnHidden(2));

    // Input is cleaned line by line: pump_a becomes PUMP_A; 3Pump_A loses its spaces and leading
    // digit and is then a duplicate; the empty line and 123 leave nothing. One new name results.
    page->body_text_area->setPlainText("pump_a\n 3Pump_A \n\n123\n");
    page->MethodInputText();
    EXPECT_EQ(page->names(), (QStringList{"PUMP", "PUMP_A"}));
    page->MethodListOfButtons02("PUMP_A");
    page->MethodListOfButtons02_left();  // DOWN at the end: nothing
    EXPECT_EQ(page->names(), (QStringList{"PUMP", "PUMP_A"}));
    page->MethodListOfButtons02_right();  // UP
    EXPECT_EQ(page->names(), (QStringList{"PUMP_A", "PUMP"}));
    // The selection stays with the moved name, not with the row it had.
    EXPECT_EQ(area->findChild<QLabel*>("list_02_selected")->text(), "PUMP_A");
    // Nothing is stored before SAVE.
    EXPECT_EQ(Database::get_root_list({"ADD", "COMPONENT"}, 2), (core::List{"PUMP"}));

    // Choosing a name in the first list takes it out of the working list; the command button then
    // saves that list as it stands.
    page->MethodListOfButtons01("PUMP");
    page->MethodCommandButton();
    EXPECT_EQ(Database::get_root_list({"ADD", "COMPONENT"}, 2), (core::List{"PUMP_A"}));
    EXPECT_TRUE(Database::get_root_matrix({"MACHINES"}).empty())
        << "the deleted component's attos go";
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "Project Configuration Saved");

    gui::FrameBody::UpdateFrameWithScript({"ADD", "MACHINE"});
    page->body_text_area->setPlainText("pump_a");
    page->MethodInputText();
    // For machines the underscore is removed as well, though component names keep it. Tags such as
    // LINE1_01_PMPA_01 use it between their parts.
    EXPECT_EQ(page->names(), (QStringList{"M1", "PUMPA"}));
}

TEST_F(Shell, ColoursPageStoresTheChoiceAndRebuildsTheWindow) {
    Database::PASSWORD_ENABLE = 0;
    gui::FrameBody::UpdateFrameWithScript({"FRAME COLORS", "A"});
    auto* page = static_cast<gui::FrameVisualization*>(gui::Frames::getFrame("FRAME COLORS"));
    EXPECT_EQ(page->header_title, "FRAME COLORS - A");
    // Tracks the old body frame, so the test can tell a rebuilt window from one that was merely
    // repainted.
    QPointer<QWidget> oldArea = gui::FrameBody::parent_frame;
    // The fourth list sets the font size. The choice is stored at once, without a save, and the
    // other fields of the record must keep their values.
    page->MethodListOfButtons04("20");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(core::writeLiteral(Database::get_root_matrix({"FRAME COLORS"})[0]).toStdString(),
              "['FRAME COLORS', 'A', 'gray35', 'Arial', '20']");
    // The style used by the widgets is updated together with the stored record.
    EXPECT_EQ(core::FrameVisualization::FontTypeAA.size, 20);
    EXPECT_TRUE(core::FrameVisualization::FontTypeAA.bold);
    // The window was rebuilt and shows the page again for the same slot.
    EXPECT_TRUE(oldArea.isNull());
    // Fetched again through the static pointer, as the frame from before the rebuild is gone.
    auto* title = gui::FrameBody::parent_frame->findChild<QLabel*>("header_title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "FRAME COLORS - A");
    EXPECT_EQ(title->font().pointSizeF(), 20);

    // The page object outlives the rebuild of the window, so the earlier pointer is still used
    // here.
    page->MethodListOfButtons01("SlateBlue1");
    EXPECT_EQ(core::FrameVisualization::BgColorTypeA, "SlateBlue1");
}

namespace {

// An in-memory registry for the tests: it records each write by its key path and can refuse one,
// so no real registry is touched.
class FakeRegistry : public gui::SystemConfig::Registry {
  public:
    bool setDefaultValue(const QString& keyPath, const QString& text) override {
        // Every string ends with the empty string, so without the second condition an unset refuse
        // would reject all writes.
        if (keyPath.endsWith(refuse) && !refuse.isEmpty())
            return false;
        values[keyPath] = text;
        return true;
    }
    QString refuse;
    QMap<QString, QString> values;
};

}  // namespace

TEST_F(Shell, FileTypesAreRegisteredOnWindowsOnly) {
    FakeRegistry registry;
    int pauses = 0;
    // The platform is passed in as text, so both branches can be tested on one machine.
    gui::SystemConfig::ConfigureIcons(registry, "Linux", [&] { ++pauses; });
    EXPECT_TRUE(registry.values.isEmpty());

    registry.refuse = ".cve";  // the first registration fails; the others still run
    gui::SystemConfig::ConfigureIcons(registry, "Windows", [&] { ++pauses; });
    // The counter is not reset between the two calls, so the 2 covers both of them together.
    EXPECT_EQ(pauses, 2);
    // The icon paths are expected to be absolute and to use forward slashes, as QDir returns them.
    const QString icons = QDir(dir_.filePath("CORVANE/CONFIGURATION")).absolutePath() + "/";
    EXPECT_EQ(registry.values.value("Software\\Classes\\.cvp"), "cvpfile");
    EXPECT_EQ(registry.values.value("Software\\Classes\\cvpfile"), "Corvane Project");
    EXPECT_EQ(registry.values.value("Software\\Classes\\cvpfile\\DefaultIcon"),
              icons + "ICO_PROJECT.ico");
    EXPECT_EQ(registry.values.value("Software\\Classes\\cvgfile\\DefaultIcon"),
              icons + "ICO_GENERATOR.ico");
    // Once the extension key is refused, the rest of that type is not written either, while the
    // cvp and cvg types are complete.
    EXPECT_FALSE(registry.values.contains("Software\\Classes\\cvefile"));
}

TEST_F(Shell, CarriedIconIsASixteenPixelIcoFile) {
    const QByteArray ico = gui::MasterFrame::carriedIcon();
    // The exact byte count guards the embedded data against being cut or changed; decoding it
    // below shows that it is a valid icon.
    EXPECT_EQ(ico.size(), 1406);
    const QImage image = QImage::fromData(ico, "ICO");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_FALSE(window_->windowIcon().isNull());
}

TEST_F(Shell, WheelOverAListMovesItBySixHundredthsPerNotch) {
    // The window is shown and its events are processed below so that the layout is done; without
    // it the scroll bar might have no range to test.
    window_->show();
    gui::Frames* page = gui::Frames::getFrame("MACHINES");
    page->UpdateParentFrame(gui::FrameBody::parent_frame);
    page->AddHeaderFrame();
    page->AddBodyFrame();
    // Cleared first, so the list holds exactly the 300 entries added here, enough to need
    // scrolling.
    page->body_list_buttons_01_list.clear();
    for (int i = 0; i < 300; ++i)
        page->body_list_buttons_01_list.push_back(QString::number(i));
    page->AddListOfButtons01();
    QApplication::processEvents();
    auto* bar = page->body_list_buttons_01_frame->findChild<QScrollArea*>()->verticalScrollBar();
    auto* button = page->body_list_buttons_01_frame->findChild<QPushButton*>();
    ASSERT_GT(bar->maximum(), 0);
    // One notch is 120 units, and the negative sign scrolls down. The event is sent to a button
    // and not to the scroll area, since the mouse usually rests on a button inside the list.
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(button, &notch);
    // The full content length is the scroll range plus the visible page. With a length of 1000 a
    // notch would move to 60; the tolerance allows for rounding to whole pixels.
    const double length = bar->maximum() - bar->minimum() + bar->pageStep();
    EXPECT_NEAR(bar->value() / length, 0.06, 0.002);
}

TEST_F(Shell, MappingAndGeneratorPagesRunTheEngines) {
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "GENERATOR", "P"});
    // P is marked as a project generator. G has no such record and is treated as a machine
    // generator by default.
    add({"CONFIG GENERATORS", "P", "PROJECT"});
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
    Database::PROJECT_FILE_NAME = "Plant";
    Database::PASSWORD_ENABLE = 1;

    gui::FrameBody::UpdateFrameWithScript({"MAPPING", "ALL"});
    auto* mapping = gui::Frames::getFrame("MAPPING");
    EXPECT_EQ(mapping->body_list_buttons_01_list, (QStringList{"ALL", "M1"}));
    mapping->MethodListOfButtons01("ALL");
    EXPECT_TRUE(mapping->body_log_text_area->toPlainText().contains(
        "MACHINE M1 AUTOMAPPING CHILDS FINISHED"));
    // One atto exists, so mapping ALL must leave exactly one data record.
    EXPECT_EQ(Database::get_root_matrix({"VIEWER DATA"}).size(), 1u);

    gui::FrameBody::UpdateFrameWithScript({"GENERATE MACHINE FILES", "ALL"});
    auto* machine = gui::Frames::getFrame("GENERATE MACHINE FILES");
    machine->MethodListOfButtons01("M1");
    EXPECT_TRUE(
        machine->body_log_text_area->toPlainText().contains("FILES G GENERATED FOR MACHINE: M1"));
    // P has to be left out, as it is a project generator and this page runs the machine ones.
    EXPECT_FALSE(machine->body_log_text_area->toPlainText().contains("FILES P GENERATED"));
    // On this page the command button clears the log.
    machine->MethodCommandButton();
    EXPECT_TRUE(machine->body_log_text_area->toPlainText().isEmpty());

    gui::FrameBody::UpdateFrameWithScript({"GENERATE PROJECT FILES", "P"});
    auto* project = gui::Frames::getFrame("GENERATE PROJECT FILES");
    // On the project page the toggle starts the generation.
    project->MethodCommandToggle();
    EXPECT_TRUE(project->body_log_text_area->toPlainText().contains(
        "FILES P GENERATED FOR PROJECT: Plant"));

    gui::FrameBody::UpdateFrameWithScript({"CONFIG GENERATORS", "MODIFY"});
    auto* config = gui::Frames::getFrame("CONFIG GENERATORS");
    config->MethodTableDoubleClick(0);  // G: MACHINE -> PROJECT, a default row
    // The double click changed the table on the page; the button stores it. G then joins P in the
    // project list.
    config->MethodCommandButton();
    EXPECT_EQ(core::FrameGeneratorProjectConfig::generatorsOfType("PROJECT"),
              (QStringList{"G", "P"}));
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "Edits Generators configuration saved");
}

TEST_F(Shell, MachineSettingsPageUpdatesAllAndStoresOnDoubleClick) {
    add({"ADD", "MACHINE", "A"});
    add({"ADD", "MACHINE", "B"});
    add({"ADD", "SETTINGS", "S1"});
    add({"ADD", "SETTINGS", "S2"});
    Database::PROJECT_FILE_NAME = "P";
    gui::FrameBody::UpdateFrameWithScript({"MACHINE SETTINGS", "MODIFY"});
    auto* page = gui::Frames::getFrame("MACHINE SETTINGS");
    QStringList rows;
    // The first column is the record type and is the same in each row, so it is skipped to keep
    // the comparison short.
    for (const QStringList& r : page->body_table_matrix)
        rows.push_back(r.mid(1).join("/"));
    // The table pairs each machine with each setting, two by two, and fills in NA because nothing
    // is stored yet.
    EXPECT_EQ(rows, (QStringList{"A/S1/NA", "A/S2/NA", "B/S1/NA", "B/S2/NA"}));
    EXPECT_EQ(page->header_input_entry->text(), "NA");

    page->MethodListOfButtons01("S1");
    page->header_input_entry->setText("24");
    page->MethodHeaderTextInput();
    // With S1 chosen, the typed value goes to both machines at once, giving two entries of 24.
    EXPECT_EQ(page->body_list_buttons_03_list, (QStringList{"24", "24"}));
    EXPECT_TRUE(Database::get_root_matrix({"MACHINE SETTINGS"}).empty())
        << "new rows wait for a save";
    page->MethodTableDoubleClick(1);  // A/S2 gets 24 too, and the table is stored
    // Saving writes the whole table, not just the clicked row: the two S1 values typed earlier are
    // stored now, and so is the untouched B/S2 with NA.
    EXPECT_EQ(
        core::writeLiteral(core::Value::makeList(Database::get_root_matrix({"MACHINE SETTINGS"})))
            .toStdString(),
        "[['MACHINE SETTINGS', 'A', 'S1', '24'], ['MACHINE SETTINGS', 'A', 'S2', '24'], "
        "['MACHINE SETTINGS', 'B', 'S1', '24'], ['MACHINE SETTINGS', 'B', 'S2', 'NA']]");
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "Project Configuration Saved");
}

TEST_F(Shell, GenescriptsPageByLevelSavesAndUpdatesMethods) {
    add({"ADD", "COMPONENT", "MOTOR_DRIVE"});
    add({"ADD", "GENERATOR", "G"});
    Database::PROJECT_FILE_NAME = "P";
    QWidget* area = gui::FrameBody::parent_frame;
    // Level 3 may open the page but gets neither the toggle nor the text editor; the list is still
    // there.
    Database::PASSWORD_ENABLE = 3;
    gui::FrameBody::UpdateFrameWithScript({"GENESCRIPTS", "G", "MOTOR_DRIVE"});
    // The status line shows the name with a space, while the title keeps the underscore.
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "MOTOR DRIVE");
    EXPECT_EQ(area->findChild<QLabel*>("header_title")->text(), "MOTOR_DRIVE - GENESCRIPTS");
    EXPECT_FALSE(area->findChild<QPushButton*>("header_toggle"));
    EXPECT_FALSE(area->findChild<QPlainTextEdit*>("log_text"));
    ASSERT_TRUE(area->findChild<QWidget*>("list_01"));

    // The level is read when the page is built, so the same path has to be opened again for the
    // editor to appear.
    Database::PASSWORD_ENABLE = 1;
    gui::FrameBody::UpdateFrameWithScript({"GENESCRIPTS", "G", "MOTOR_DRIVE"});
    auto* page = gui::Frames::getFrame("GENESCRIPTS");
    ASSERT_TRUE(page->body_log_text_area);
    // No script is stored yet, so the editor begins with a generated heading: a line of 80 hash
    // signs and the component name.
    EXPECT_TRUE(
        page->body_log_text_area->toPlainText().startsWith(QString(80, '#') + "\n#MOTOR_DRIVE\n"));
    page->body_log_text_area->setPlainText("x = 1\n\tstep\n");
    page->MethodCommandButton();
    // Saving turns the tab into four spaces and drops the last line break. The doubled backslash
    // is there because the stored text is compared in its literal form, with the line break
    // escaped.
    EXPECT_EQ(core::writeLiteral(Database::get_root_matrix({"GENESCRIPTS"})[0]).toStdString(),
              "['GENESCRIPTS', 'G', 'MOTOR_DRIVE', 'x = 1\\n    step']");
    page->MethodCommandToggle();
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "Methods Updated");
    // Method names are built from the component name: MOTOR_DRIVE becomes addMotorDrive.
    EXPECT_TRUE(
        page->body_log_text_area->toPlainText().contains("Configuration . addMotorDrive ("));
    page->MethodListOfButtons01(" tag_name ");
    // The entry is copied as it is, including the spaces around it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " tag_name ");
}

TEST_F(Shell, DefaultDataPageEditsTablesAndTheAllScript) {
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "DATA", "SPEED"});
    add({"ADD", "DATA", "VOLTAGE"});
    Database::PROJECT_FILE_NAME = "P";
    Database::PASSWORD_ENABLE = 1;
    gui::FrameBody::UpdateFrameWithScript({"DEFAULT DATA", "PUMP", "TABLE"});
    auto* page = gui::Frames::getFrame("DEFAULT DATA");
    EXPECT_EQ(page->header_title, "DEFAULT DATA > TABLE > PUMP");
    // One row per data name, with NA where nothing has been stored for the component.
    EXPECT_EQ(page->body_table_matrix, (QList<QStringList>{{"SPEED", "NA"}, {"VOLTAGE", "NA"}}));
    ASSERT_TRUE(page->header_input_entry);
    // The entry holds an expression, so the text NA is in quotes here but not in the table.
    EXPECT_EQ(page->header_input_entry->text(), "\"NA\"");
    page->header_input_entry->setText("24");
    page->MethodTableDoubleClick(1);
    // Clicking row 1 changes VOLTAGE, yet the record keeps the complete table, including SPEED
    // with its default.
    EXPECT_EQ(core::writeLiteral(Database::get_root_matrix({"DEFAULT DATA", "PUMP", "TABLE"})[0])
                  .toStdString(),
              "['DEFAULT DATA', 'PUMP', 'TABLE', {'SPEED': 'NA', 'VOLTAGE': '24'}]");
    // The entry returns to its default after the click, so 24 has to be typed again for a further
    // row.
    EXPECT_EQ(page->header_input_entry->text(), "\"NA\"");

    gui::FrameBody::UpdateFrameWithScript({"DEFAULT DATA", "PUMP", "TABLE SCRIPT"});
    // The script view writes the table as addScript calls; the value 24 stored for VOLTAGE appears
    // as str(24).
    EXPECT_TRUE(page->body_log_text_area->toPlainText().contains(
        "addScript( 0 , 100 , PUMP , VOLTAGE , str(24) )"));
    // The script of a single component is a view of its table, so it has no save button; the ALL
    // script below can be edited and saved.
    EXPECT_FALSE(gui::FrameBody::parent_frame->findChild<QPushButton*>("header_button"));

    gui::FrameBody::UpdateFrameWithScript({"DEFAULT DATA", "ALL", "TABLE SCRIPT"});
    EXPECT_EQ(page->body_log_text_area->toPlainText(), "#SCRIPT - ALL");
    page->body_log_text_area->setPlainText("if True:\n\taddScript(1, 1, PUMP, SPEED, 5)\n");
    page->MethodCommandButton();
    // Saving replaces the tab with four spaces and drops the final line break, and the editor
    // shows the cleaned text.
    EXPECT_EQ(page->body_log_text_area->toPlainText(),
              "if True:\n    addScript(1, 1, PUMP, SPEED, 5)");
    page->MethodListOfButtons01("addScript");
    // The button copies a complete call with placeholder arguments, not just the name that was
    // chosen.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "addScript( 0 , 100 , \"C\" , \"D\" , \"V\" )");
}

TEST_F(Shell, GeneratorExportPageLogsEachExport) {
    add({"ADD", "GENERATOR", "G"});
    add({"ADD", "GENERATOR", "H"});
    Database::PROJECT_FILE_NAME = "P";
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    gui::FrameBody::UpdateFrameWithScript({"GENERATORS EXPORT"});
    auto* page = gui::Frames::getFrame("GENERATORS EXPORT");
    page->MethodListOfButtons01("G");
    page->MethodListOfButtons01("H");
    const QString log = page->body_log_text_area->toPlainText();
    // Just the end of the log is compared, so a heading may come before it. Both lines must be
    // there, which shows that the second export adds to the log and does not replace it.
    EXPECT_TRUE(
        log.endsWith("<---STATUS---> GENERATOR G EXPORTED\n<---STATUS---> GENERATOR H EXPORTED\n"))
        << log.toStdString();
    EXPECT_TRUE(QFile::exists(dir_.filePath("CORVANE/LIBRARIES/H/GENERATOR_V03_H.cvg")));
}

TEST_F(Shell, ViewersMapOnEntryAndShowDataAndChildren) {
    add({"ADD", "MACHINE", "LINE1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "COMPONENT", "VALVE"});
    add({"ADD", "DATA", "SPEED"});
    // The default is an expression worked out per atto: tag_unit_number is 1 for LINE1_01_PMPA_01
    // and 2 for LINE1_02_PMPA_01, giving 10 and 20.
    add({"DEFAULT DATA", "PUMP", "TABLE", Value::makeDict({{"SPEED", "tag_unit_number * 10"}})});
    // Unit 01 has a pump and a valve, while unit 02 has a pump without a valve; the children view
    // below depends on this gap.
    for (const auto& [c, t] : {std::pair<const char*, const char*>{"PUMP", "LINE1_01_PMPA_01"},
                               {"VALVE", "LINE1_01_VLVB_01"},
                               {"PUMP", "LINE1_02_PMPA_01"}}) {
        add({"MACHINES", "LINE1", c, t, Value::makeDict()});
    }
    Database::PROJECT_FILE_NAME = "P";

    gui::FrameBody::UpdateFrameWithScript({"VIEWER DATA", "LINE1", "PUMP"});
    auto* data = static_cast<gui::FrameData*>(gui::Frames::getFrame("VIEWER DATA"));
    // Opening the viewer runs the mapping by itself; the test has not started one.
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "AUTOMAPPING SUCCESSFULL  ");
    EXPECT_EQ(data->body_table_header_list, QStringList{"COMPONENT"});
    EXPECT_EQ(data->body_table_matrix,
              (QList<QStringList>{{"LINE1_01_PMPA_01"}, {"LINE1_02_PMPA_01"}}));
    data->MethodListOfButtons01("SPEED");
    // Chosen a second time on purpose: the column must not appear twice.
    data->MethodListOfButtons01("SPEED");
    EXPECT_EQ(data->body_table_matrix,
              (QList<QStringList>{{"LINE1_01_PMPA_01", "10"}, {"LINE1_02_PMPA_01", "20"}}));
    // Switches from a table by data name to one by atto: the buttons now take tags, and the table
    // lists the members of the chosen atto.
    data->MethodCommandToggle();
    data->MethodListOfButtons01("LINE1_02_PMPA_01");
    EXPECT_EQ(data->body_table_title, "LINE1_02_PMPA_01");
    // The ids come from the tag as plain numbers: in LINE1_02_PMPA_01 the 02 gives SUBSYSTEM_ID 2
    // and the last 01 gives COMPONENT_ID 1.
    EXPECT_EQ(data->body_table_matrix,
              (QList<QStringList>{{"COMPONENT_ID", "1"}, {"SUBSYSTEM_ID", "2"}, {"SPEED", "20"}}));
    data->MethodCommandToggle();
    // Switching back starts with the tag column alone; the SPEED column chosen earlier is gone.
    EXPECT_EQ(data->body_table_header_list, QStringList{"COMPONENT"});

    gui::FrameBody::UpdateFrameWithScript({"VIEWER CHILDS", "LINE1", "PUMP"});
    auto* childs = gui::Frames::getFrame("VIEWER CHILDS");
    childs->MethodListOfButtons01("LINE1_01_PMPA_01");
    // Children are matched by unit, so the pump of unit 01 is listed with the valve of unit 01.
    EXPECT_EQ(childs->body_table_matrix,
              (QList<QStringList>{{"PUMP", "LINE1_01_PMPA_01"}, {"VALVE", "LINE1_01_VLVB_01"}}));
    childs->MethodListOfButtons01("LINE1_02_PMPA_01");
    // Unit 02 has no valve. The component keeps its row with an empty tag and does not take the
    // valve of unit 01.
    EXPECT_EQ(childs->body_table_matrix,
              (QList<QStringList>{{"PUMP", "LINE1_02_PMPA_01"}, {"VALVE", ""}}));
}

TEST_F(Shell, EditsPagesConfigureAndStoreEdits) {
    add({"ADD", "MACHINE", "M1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "DATA", "SPEED"});
    add({"ADD", "DATA", "LEVEL"});
    // The inner quotes make the expression a text, so it evaluates to the word same.
    add({"DEFAULT DATA", "PUMP", "TABLE", Value::makeDict({{"SPEED", "'same'"}})});
    add({"MACHINES", "M1", "PUMP", "A_01_P_01", Value::makeDict()});
    add({"MACHINES", "M1", "PUMP", "A_02_P_01", Value::makeDict()});
    Database::PROJECT_FILE_NAME = "P";
    Database::PASSWORD_ENABLE = 0;

    gui::FrameBody::UpdateFrameWithScript({"CONFIG EDITS", "PUMP"});
    auto* config = gui::Frames::getFrame("CONFIG EDITS");
    // The data names come in the order they were added, SPEED before LEVEL, and start as not
    // editable.
    EXPECT_EQ(config->body_table_matrix,
              (QList<QStringList>{{"CONFIG EDITS", "PUMP", "SPEED", "NO"},
                                  {"CONFIG EDITS", "PUMP", "LEVEL", "NO"}}));
    // Makes SPEED editable; LEVEL stays at NO and must not show up in the edits below.
    config->MethodTableDoubleClick(0);
    config->MethodCommandButton();
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "Edits configuration saved");
    // Saving also has to create the navigation records that lead to the new edits page.
    EXPECT_FALSE(Database::get_root_matrix({"NAVIGATION", "DATA EDITS", "M1", "PUMP"}).empty());

    gui::FrameBody::UpdateFrameWithScript({"DATA EDITS", "M1", "PUMP"});
    auto* edits = gui::Frames::getFrame("DATA EDITS");
    // Opening stores an NA row per atto and editable member.
    EXPECT_EQ(core::writeLiteral(Value::makeList(Database::get_root_matrix({"DATA EDITS"})))
                  .toStdString(),
              "[['DATA EDITS', 'M1', 'PUMP', 'A_01_P_01', 'SPEED', 'NA'], "
              "['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'SPEED', 'NA']]");
    edits->MethodListOfButtons01("SPEED");
    // Both attos evaluate to the same default, but the value is offered once, next to NA.
    EXPECT_EQ(edits->body_list_buttons_03_list, (QStringList{"NA", "same"}));
    edits->header_input_entry->setText("230");
    edits->MethodTableDoubleClick(1);
    // Row 1 is the second atto, so just its record takes the typed 230.
    EXPECT_EQ(core::writeLiteral(Database::get_root_matrix({"DATA EDITS"})[1]).toStdString(),
              "['DATA EDITS', 'M1', 'PUMP', 'A_02_P_01', 'SPEED', '230']");
    edits->MethodCommandToggle();  // filter on, no other member chosen
    // Both rows are SPEED rows, so with SPEED chosen the filter hides neither.
    EXPECT_EQ(edits->body_table_matrix.size(), 2);
    edits->MethodCommandToggle();
}

TEST_F(Shell, MachinesPageAddsAndDeletesAttosStoredSortedByTag) {
    add({"ADD", "MACHINE", "LINE1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "COMPONENT", "VALVE"});
    // Starts from the full set of default features and changes two, so the test can tell that new
    // attos copy the look stored for their component.
    core::Dict look = gui::Attos::defaultFeaturesDict();
    look.set("NICKNAME", "PMPA");
    look.set("X", "150");
    add({"VISUALIZATION", "PUMP", Value::makeDict(look)});
    Database::PROJECT_FILE_NAME = "P";
    auto tags = [] {
        QStringList out;
        for (const Value& r : Database::get_root_matrix({"MACHINES", "LINE1"}))
            out.push_back(core::plainText(r.list()[3]));
        return out;
    };

    gui::FrameBody::UpdateFrameWithScript({"MACHINES", "LINE1", "PUMP"});
    auto* page = gui::Frames::getFrame("MACHINES");
    ASSERT_EQ(page->body_list_buttons_01_list.size(), 80);
    // A button names machine, unit and nickname; the last part of the tag, the subunit, is added
    // when the atto is created.
    EXPECT_EQ(page->body_list_buttons_01_list.first(), "LINE1_01_PMPA");
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "PUMP");
    page->MethodListOfButtons01("LINE1_03_PMPA");
    page->MethodListOfButtons01("LINE1_03_PMPA");
    page->MethodListOfButtons01("LINE1_01_PMPA");
    // The second click on LINE1_03_PMPA gives subunit 02. LINE1_01_PMPA was added last but is
    // stored first, because the records are kept sorted by tag.
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_01", "LINE1_03_PMPA_02"}));
    const Value first = Database::get_root_matrix({"MACHINES", "LINE1"}).front();
    // The caption is made from the tag: LINE1_01_PMPA_01 becomes LINE1-01 PMPA-01.
    EXPECT_EQ(core::plainText(first.list()[4].dict().at("TEXT")), "LINE1-01 PMPA-01");
    EXPECT_EQ(core::plainText(first.list()[4].dict().at("X")), "150");
    // The label on the canvas has the tag as its object name, so it can be found by it.
    auto* label = gui::FrameBody::parent_frame->findChild<QLabel*>("LINE1_03_PMPA_02");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "LINE1-03 PMPA-02");

    // The toggle shows the chosen component's tags; a freed subunit is reused.
    page->MethodCommandToggle();
    EXPECT_EQ(page->body_list_buttons_03_list,
              (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_01", "LINE1_03_PMPA_02"}));
    // The toggle shows the mode that the next click leads back to.
    EXPECT_EQ(gui::FrameBody::parent_frame->findChild<QPushButton*>("header_toggle")->text(),
              "ADD");
    page->MethodListOfButtons03("LINE1_03_PMPA_01");
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_02"}));
    page->MethodCommandToggle();
    page->MethodListOfButtons01("LINE1_03_PMPA");
    // Subunit 01 was freed by the deletion, so the new atto takes it instead of going on to 03.
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_01", "LINE1_03_PMPA_02"}));

    // A typed area loses "_" and is normalised; digits before a letter go.
    page->header_input_entry->setText("12 li_ne-2");
    page->MethodHeaderTextInput();
    // From 12 li_ne-2 the leading digits, the space, the underscore and the hyphen go, and the
    // rest is put in capitals: LINE2. The list then holds 99 units in place of the 80 shown on
    // opening.
    ASSERT_EQ(page->body_list_buttons_01_list.size(), 99);
    EXPECT_EQ(page->body_list_buttons_01_list.first(), "LINE2_01_PMPA");

    // A component without a look gets a random nickname that sticks; its page
    // shows every atto of the machine but lists only its own for DELETE.
    gui::FrameBody::UpdateFrameWithScript({"MACHINES", "LINE1", "VALVE"});
    const core::List valve = Database::get_root_matrix({"VISUALIZATION", "VALVE"});
    // Opening the page is enough to store a look for the component; no button has been pressed.
    ASSERT_EQ(valve.size(), 1u);
    const QString nickname = core::plainText(valve[0].list()[2].dict().at("NICKNAME"));
    EXPECT_TRUE(QRegularExpression("^[A-Z]{4}$").match(nickname).hasMatch())
        << nickname.toStdString();
    // The three pump attos are on the canvas although the page is for VALVE.
    EXPECT_EQ(gui::Attos::current_device_list.size(), 3u);
    page->MethodCommandToggle();
    EXPECT_TRUE(page->body_list_buttons_03_list.isEmpty());
    gui::FrameBody::UpdateFrameWithScript({"MACHINES", "LINE1", "VALVE"});
    EXPECT_EQ(page->body_list_buttons_01_list.first(), "LINE1_01_" + nickname);
    // A second visit must find the stored nickname and neither draw a new one nor add a second
    // record, since the tags contain the nickname.
    EXPECT_EQ(Database::get_root_matrix({"VISUALIZATION", "VALVE"}).size(), 1u);

    // A stored look without some keys still gives complete attos.
    Database::replace_root_matrix(
        {"VISUALIZATION", "VALVE"},
        {Value::makeList({"VISUALIZATION", "VALVE", Value::makeDict({{"NICKNAME", "VLV"}})})});
    gui::FrameBody::UpdateFrameWithScript({"MACHINES", "LINE1", "VALVE"});
    page->MethodListOfButtons01("LINE1_05_VLV");
    const core::List records = Database::get_root_matrix({"MACHINES", "LINE1"});
    ASSERT_EQ(records.size(), 4u);
    // LAYER was not in the stored look and is filled in from the defaults. The new tag
    // LINE1_05_VLV_01 sorts after the three pump tags, hence index 3.
    EXPECT_EQ(core::plainText(records[3].list()[4].dict().at("LAYER")), "2");
    EXPECT_EQ(core::plainText(records[3].list()[4].dict().at("TEXT")), "LINE1-05 VLV-01");
}

TEST_F(Shell, VisualizationPageStoresEachChoiceAtOnce) {
    add({"ADD", "MACHINE", "LINE1"});
    add({"ADD", "COMPONENT", "PUMP"});
    add({"ADD", "COMPONENT", "VALVE"});
    Database::PROJECT_FILE_NAME = "P";
    Database::PASSWORD_ENABLE = 0;
    // Returns an empty look unless exactly one record exists, so a duplicate record would show up
    // as a failure in the checks below.
    auto look = [](const QString& component) {
        const core::List r = Database::get_root_matrix({"VISUALIZATION", component});
        return r.size() == 1 ? r[0].list()[2].dict() : core::Dict{};
    };
    auto field = [](const core::Dict& d, const char* key) {
        const Value* v = d.find(key);
        // A marker for an absent key keeps it apart from a key stored with empty text, which is a
        // valid result further down.
        return v ? core::plainText(*v) : QString("<none>");
    };
    // A reference to the static pointer, so it follows the body frame if that is replaced.
    auto& area = gui::FrameBody::parent_frame;

    // Visiting the machine page first gives PUMP a stored look with a random nickname, which is
    // read here for the preview check.
    gui::FrameBody::UpdateFrameWithScript({"MACHINES", "LINE1", "PUMP"});
    const QString nickname = field(look("PUMP"), "NICKNAME");
    gui::FrameBody::UpdateFrameWithScript({"VISUALIZATION", "PUMP", "COLOR"});
    auto* page = gui::Frames::getFrame("VISUALIZATION");
    // Opening a feature already reports its current value.
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "COLOR value set to steelblue");
    ASSERT_TRUE(area->findChild<QLabel*>("sketch_preview"));
    // No machine or unit is known on this page, so the preview uses XXX and 00 around the real
    // nickname.
    EXPECT_EQ(area->findChild<QLabel*>("sketch_preview")->text(), "XXX-00 " + nickname + "-00");
    EXPECT_TRUE(page->body_list_buttons_01_rainbow);
    EXPECT_TRUE(page->body_list_buttons_01_list.contains("steel blue"));

    gui::FrameBody::UpdateFrameWithScript({"VISUALIZATION", "PUMP", "X"});
    page->MethodListOfButtons01("150");
    // The choice is stored without a save, and the preview label moves to the new position at the
    // same time.
    EXPECT_EQ(field(look("PUMP"), "X"), "150");
    EXPECT_EQ(gui::MasterFrame::logs_label->text(), "X value set to 150");
    EXPECT_EQ(area->findChild<QLabel*>("sketch_preview")->x(), 150);

    // NICKNAME has only the entry, which reads TEMP on every visit.
    gui::FrameBody::UpdateFrameWithScript({"VISUALIZATION", "PUMP", "NICKNAME"});
    EXPECT_FALSE(page->body_list_buttons_01_frame);
    EXPECT_EQ(page->header_input_entry->text(), "TEMP");
    page->header_input_entry->setText(" pm_p-1 ");
    page->MethodHeaderTextInput();
    // The typed nickname is trimmed, loses the underscore and hyphen and is put in capitals. The
    // caption is rebuilt from it, while X keeps the value chosen before.
    EXPECT_EQ(field(look("PUMP"), "NICKNAME"), "PMP1");
    EXPECT_EQ(field(look("PUMP"), "TEXT"), "XXX-00 PMP1-00");
    EXPECT_EQ(field(look("PUMP"), "X"), "150");
    EXPECT_EQ(page->header_input_entry->text(), "PMP1");
    page->header_input_entry->setText("12");
    page->MethodHeaderTextInput();
    // Leading digits are dropped, so 12 leaves nothing, and the empty nickname is stored as it is.
    EXPECT_EQ(field(look("PUMP"), "NICKNAME"), "");
    gui::FrameBody::UpdateFrameWithScript({"VISUALIZATION", "PUMP", "NICKNAME"});
    EXPECT_EQ(page->header_input_entry->text(), "TEMP");

    // The first choice on a component without a look stores the defaults.
    gui::FrameBody::UpdateFrameWithScript({"VISUALIZATION", "VALVE", "LAYER"});
    // Unlike the machine page, this page does not create a look when it is opened.
    EXPECT_TRUE(look("VALVE").empty());
    page->MethodListOfButtons01("3");
    // The whole default look is stored with the first choice, so the nickname is the default NICK
    // and not a random one.
    EXPECT_EQ(field(look("VALVE"), "NICKNAME"), "NICK");
    EXPECT_EQ(field(look("VALVE"), "LAYER"), "3");
}
