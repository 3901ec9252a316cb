/*
 * Drives the page that adds, deletes and arranges a machine's attos, with its lists, header input,
 * mouse and keys, and checks the results in the MACHINES records and on the sketch canvas. A click
 * on an ADD prefix makes a tag from area, unit, nickname and a free subunit, places the atto and
 * stores it. Changes made on the canvas go into the same records. An atto's stored X and Y stay
 * its own even where the canvas has to show the label elsewhere to keep it within reach, so the
 * tests check stored places and label positions separately.
 */
#include "gui/pages/model/attos_page.h"
#include "gui/pages/model/sketch_canvas.h"
#include "support/gui_fixture.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using core::Database;
using core::Value;

namespace {

class MachinesPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "MACHINE", "LINE1"});
        add({"ADD", "COMPONENT", "PUMP"});
        add({"ADD", "COMPONENT", "VALVE"});
        // Starting from the full defaults gives PUMP a complete look. The fixed nickname makes the
        // tags predictable, and X 150 marks the component's place that later tests look for.
        core::Dict look = gui::Attos::defaultFeaturesDict();
        look.set("NICKNAME", "PMPA");
        look.set("X", "150");
        add({"VISUALIZATION", "PUMP", Value::makeDict(look)});
        openProject("P", 5);
    }

    // The tags of the machine's stored attos, in store order.
    static QStringList tags() {
        QStringList out;
        // A record is MACHINES, the machine, the component, the tag and the look, so index 3 is
        // the tag and index 4 the dict of look values.
        for (const Value& r : Database::get_root_matrix({"MACHINES", "LINE1"}))
            out.push_back(core::plainText(r.list()[3]));
        return out;
    }
    // One look value of a stored atto.
    static QString stored(const QString& tag, const char* key) {
        for (const Value& r : Database::get_root_matrix({"MACHINES", "LINE1"})) {
            if (core::plainText(r.list()[3]) == tag)
                return core::plainText(r.list()[4].dict().at(key));
        }
        // A missing tag gives a text that no look value equals, so a comparison fails with a
        // readable message. Callers that use toInt() get 0 from it.
        return "<none>";
    }
    // Each label carries its atto's tag as object name. The pointer belongs to the canvas, so
    // fetch it again after a step that may rebuild the labels, as the tests do after drags and
    // clicks.
    static QLabel* onCanvas(const QString& tag) {
        auto* canvas = page()->findChild<QWidget*>("sketch_canvas");
        return canvas ? canvas->findChild<QLabel*>(tag) : nullptr;
    }
};

}  // namespace

TEST_F(MachinesPage, AddsAndDeletesAttosStoredSortedByTag) {
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    EXPECT_EQ(title(), "LINE1");
    EXPECT_EQ(status(), "PUMP");
    const QStringList prefixes = listItems("list_01");
    ASSERT_EQ(prefixes.size(), 80);
    EXPECT_EQ(prefixes.first(), "LINE1_01_PMPA");
    EXPECT_EQ(prefixes.last(), "LINE1_80_PMPA");

    clickListItem("list_01", "LINE1_03_PMPA");
    // The second click on the same prefix gives subunit 02. Unit 01 is added last and still comes
    // first in the store.
    clickListItem("list_01", "LINE1_03_PMPA");
    clickListItem("list_01", "LINE1_01_PMPA");
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_01", "LINE1_03_PMPA_02"}));
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "TEXT"), "LINE1-01 PMPA-01");
    // The first on the component's place; the others beside the one before.
    EXPECT_EQ(stored("LINE1_03_PMPA_01", "X"), "150");
    QLabel* label = onCanvas("LINE1_03_PMPA_01");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->x(), 150);
    ASSERT_TRUE(onCanvas("LINE1_03_PMPA_02"));
    EXPECT_EQ(onCanvas("LINE1_03_PMPA_02")->text(), "LINE1-03 PMPA-02");

    // The toggle lists the component's tags for DELETE; a freed subunit is
    // taken again by the next ADD.
    clickButton("DELETE");
    // The two lists replace each other: list_01 exists in ADD mode, list_03 in DELETE mode.
    EXPECT_FALSE(page()->findChild<QWidget*>("list_01"));
    EXPECT_EQ(listItems("list_03"),
              (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_01", "LINE1_03_PMPA_02"}));
    clickListItem("list_03", "LINE1_03_PMPA_01");
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_02"}));
    EXPECT_FALSE(onCanvas("LINE1_03_PMPA_01"));
    clickButton("ADD");
    clickListItem("list_01", "LINE1_03_PMPA");
    // Subunit 01 was free while 02 was still in use, so the new atto takes the gap and not 03.
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_03_PMPA_01", "LINE1_03_PMPA_02"}));
}

TEST_F(MachinesPage, ATypedAreaIsNormalisedIntoTheAddList) {
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    EXPECT_EQ(headerInput()->text(), "LINE1");
    // "_" goes, the rest is normalised; digits before a letter go.
    typeInto(headerInput(), "12 li_ne-2");
    // Traced through: the leading 12, the blank, the underscore and the hyphen go, the letters
    // become capitals, and the 2 after the letters stays, which leaves LINE2.
    clickButton("UPDATE");
    const QStringList prefixes = listItems("list_01");
    // A typed area offers 99 units, where the machine's own name gave 80.
    ASSERT_EQ(prefixes.size(), 99);
    EXPECT_EQ(prefixes.first(), "LINE2_01_PMPA");
    EXPECT_EQ(headerInput()->text(), "LINE2");
    clickListItem("list_01", "LINE2_07_PMPA");
    EXPECT_EQ(tags(), QStringList{"LINE2_07_PMPA_01"});
}

TEST_F(MachinesPage, AComponentWithoutALookKeepsItsFirstRandomNickname) {
    // This PUMP atto has an empty look, and the canvas still has to draw it. VALVE has no stored
    // look at all, so opening its page has to make one.
    add({"MACHINES", "LINE1", "PUMP", "LINE1_01_PMPA_01", Value::makeDict()});
    doubleClickTree({"MACHINES", "LINE1", "VALVE"});
    const core::List valve = Database::get_root_matrix({"VISUALIZATION", "VALVE"});
    ASSERT_EQ(valve.size(), 1u);
    const QString nickname = core::plainText(valve[0].list()[2].dict().at("NICKNAME"));
    EXPECT_TRUE(QRegularExpression("^[A-Z]{4}$").match(nickname).hasMatch())
        << nickname.toStdString();
    EXPECT_EQ(listItems("list_01").value(0), "LINE1_01_" + nickname);
    // The canvas shows every atto of the machine; DELETE lists only the valves.
    EXPECT_TRUE(onCanvas("LINE1_01_PMPA_01"));
    clickButton("DELETE");
    EXPECT_TRUE(listItems("list_03").isEmpty());

    doubleClickTree({"MACHINES", "LINE1", "VALVE"});
    // The second visit has to read the stored nickname. A newly drawn one would change the prefix,
    // and attos of one component would no longer share it.
    EXPECT_EQ(listItems("list_01").value(0), "LINE1_01_" + nickname);
    EXPECT_EQ(Database::get_root_matrix({"VISUALIZATION", "VALVE"}).size(), 1u);
}

TEST_F(MachinesPage, AStoredLookMissingKeysStillGivesCompleteAttos) {
    // Only the nickname is stored; the other look values have to come from the defaults when the
    // atto is made.
    add({"VISUALIZATION", "VALVE", Value::makeDict({{"NICKNAME", "VLV"}})});
    doubleClickTree({"MACHINES", "LINE1", "VALVE"});
    clickListItem("list_01", "LINE1_05_VLV");
    EXPECT_EQ(stored("LINE1_05_VLV_01", "LAYER"), "2");
    EXPECT_EQ(stored("LINE1_05_VLV_01", "COLOR"), "steelblue");
    EXPECT_EQ(stored("LINE1_05_VLV_01", "TEXT"), "LINE1-05 VLV-01");
}

TEST_F(MachinesPage, CanvasDragsKeysAndDeletesAreStoredAtOnce) {
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    clickListItem("list_01", "LINE1_01_PMPA");
    clickListItem("list_01", "LINE1_02_PMPA");
    const QString tag = "LINE1_02_PMPA_01";
    QLabel* label = onCanvas(tag);
    ASSERT_TRUE(label);
    // Both places are read before the drag, because the checks below are relative to them.
    const QString y = stored(tag, "Y");
    const int x = stored(tag, "X").toInt();

    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // Mouse points are relative to the label: from (3, 3) to (33, 13) is a drag of 30 across and
    // 10 down.
    QTest::mouseMove(label, QPoint(33, 13));
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(33, 13));
    settle();
    EXPECT_EQ(stored(tag, "X"), QString::number(x + 30));
    EXPECT_EQ(stored(tag, "Y"), QString::number(y.toInt() + 10));
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "X"), "150") << "only the dragged atto moves";

    // After a drag the arrows size the selection; space switches them to moving it.
    QWidget* canvas = page()->findChild<QWidget*>("sketch_canvas");
    QTest::keyClick(canvas, Qt::Key_Right);
    // One key press adds one to the default width of 15.
    EXPECT_EQ(stored(tag, "WIDTH"), "16");
    QTest::keyClick(canvas, Qt::Key_Space);
    QTest::keyClick(canvas, Qt::Key_Left);
    // The drag added 30 and the left arrow takes one off, hence 29 from the start.
    EXPECT_EQ(stored(tag, "X"), QString::number(x + 29));
    QTest::keyClick(canvas, Qt::Key_Delete);
    settle();
    EXPECT_EQ(tags(), QStringList{"LINE1_01_PMPA_01"});
    EXPECT_FALSE(onCanvas(tag));
}

TEST_F(MachinesPage, AnEmptyAreaStillGivesFourPartTags) {
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    // Digits alone leave nothing of the area once those in front are dropped.
    typeInto(headerInput(), "123");
    clickButton("UPDATE");
    EXPECT_EQ(headerInput()->text(), "");
    EXPECT_EQ(listItems("list_01").value(0), "_01_PMPA");
    clickListItem("list_01", "_01_PMPA");
    // The tag still splits into four parts at its underscores; the first part is just empty.
    EXPECT_EQ(tags(), QStringList{"_01_PMPA_01"});
    EXPECT_EQ(stored("_01_PMPA_01", "TEXT"), "-01 PMPA-01");

    // Opening the page again brings back the machine's name and ADD.
    clickButton("DELETE");
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    EXPECT_EQ(headerInput()->text(), "LINE1");
    EXPECT_TRUE(button("DELETE"));
    EXPECT_EQ(listItems("list_01").size(), 80);
}

TEST_F(MachinesPage, ComponentsSharingANicknameShareTheSubunits) {
    // VALVE now builds the same prefix as PUMP, so the two could end up with equal tags.
    add({"VISUALIZATION", "VALVE", Value::makeDict({{"NICKNAME", "PMPA"}})});
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    clickListItem("list_01", "LINE1_01_PMPA");
    doubleClickTree({"MACHINES", "LINE1", "VALVE"});
    clickListItem("list_01", "LINE1_01_PMPA");
    EXPECT_NE(records({"MACHINES", "LINE1", "VALVE"}).find("'LINE1_01_PMPA_02'"), std::string::npos)
        << records({"MACHINES", "LINE1"});
    // Subunits are counted over the machine's tags and not per component. Counted per component,
    // the valve would also become LINE1_01_PMPA_01, and a tag would no longer name a single atto.
    EXPECT_EQ(tags(), (QStringList{"LINE1_01_PMPA_01", "LINE1_01_PMPA_02"}));
}

TEST_F(MachinesPage, ANewAttoComesSelectedOnTopAndInSight) {
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    clickListItem("list_01", "LINE1_01_PMPA");
    clickListItem("list_01", "LINE1_01_PMPA");
    // The component's place is taken by the first: the second goes beside
    // it, on the same line, covering nothing.
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "X"), "150");
    EXPECT_EQ(stored("LINE1_01_PMPA_02", "Y"), stored("LINE1_01_PMPA_01", "Y"));
    QLabel* first = onCanvas("LINE1_01_PMPA_01");
    QLabel* second = onCanvas("LINE1_01_PMPA_02");
    ASSERT_TRUE(first && second);
    // QRect::right() is the last column inside the rectangle, so a greater x means that the second
    // label starts clear of the first.
    EXPECT_GT(second->x(), first->geometry().right());
    EXPECT_FALSE(second->geometry().intersects(first->geometry()));
    auto* canvas = page()->findChild<QWidget*>("sketch_canvas");
    // childAt gives the topmost child at a point, so another label lying over this one would be
    // returned instead.
    EXPECT_EQ(canvas->childAt(second->geometry().center()), second);
    // Drawn selected, and it alone is selected.
    EXPECT_EQ(second->grab().toImage().pixelColor(4, second->height() / 2), QColor(Qt::black));
    EXPECT_NE(first->grab().toImage().pixelColor(4, first->height() / 2), QColor(Qt::black));
    QTest::keyClick(canvas, Qt::Key_Right);  // a click's release leaves the keys sizing
    EXPECT_EQ(stored("LINE1_01_PMPA_02", "WIDTH"), "16");
    // The first atto keeps the default width, so the key reached the new one alone.
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "WIDTH"), "15");

    // Added while the view shows another part of the canvas, it is scrolled to.
    auto* scroll = page()->findChild<QScrollArea*>("sketch_scroll");
    // Both bars go to their ends, away from the component's place near the top left, so the next
    // atto is not in view by chance.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    clickListItem("list_01", "LINE1_01_PMPA");
    QLabel* third = onCanvas("LINE1_01_PMPA_03");
    ASSERT_TRUE(third);
    // The label's rectangle in viewport coordinates has to lie wholly inside the viewport; a label
    // in sight only in part would fail.
    const QRect inView(third->mapTo(scroll->viewport(), QPoint()), third->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView));
}

TEST_F(MachinesPage, AnAttoLeftOfOrAboveTheCanvasCanBeScrolledToAndPicked) {
    core::Dict look = gui::Attos::defaultFeaturesDict();
    look.set("TEXT", "LINE1-01 PMPA-01");
    look.set("X", -400);
    look.set("Y", -300);
    add({"MACHINES", "LINE1", "PUMP", "LINE1_01_PMPA_01", Value::makeDict(look)});
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    QLabel* label = onCanvas("LINE1_01_PMPA_01");
    ASSERT_TRUE(label);
    // A scroll area cannot reach negative places, so the canvas has to draw the label at zero or
    // beyond while the store keeps -400 and -300.
    EXPECT_GE(label->x(), 0);
    EXPECT_GE(label->y(), 0);
    auto* scroll = page()->findChild<QScrollArea*>("sketch_scroll");
    scroll->ensureWidgetVisible(label);
    settle();
    const QRect inView(label->mapTo(scroll->viewport(), QPoint()), label->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView));

    // Picked and moved like any other; its stored place stays its own.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    auto* canvas = page()->findChild<QWidget*>("sketch_canvas");
    QTest::keyClick(canvas, Qt::Key_Space);  // the arrows move it
    QTest::keyClick(canvas, Qt::Key_Left);
    // The arrow changes the stored -400 by one. Had the shown position been written back, the
    // value would not be negative.
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "X"), "-401");
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "Y"), "-300");

    // Dragged further left, it stays within reach.
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // From 3 to -297 is a drag of 300 to the left, so the stored X goes from -401 to -701.
    QTest::mouseMove(label, QPoint(-297, 3));
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(-297, 3));
    settle();
    EXPECT_EQ(stored("LINE1_01_PMPA_01", "X"), "-701");
    // The drag may have rebuilt the canvas, so the label is fetched again before its position is
    // read.
    label = onCanvas("LINE1_01_PMPA_01");
    EXPECT_GE(label->x(), 0);
}

TEST_F(MachinesPage, AFreedPlaceIsTakenAgainAndTheWheelScrollsTheCanvas) {
    // An atto far down makes the canvas taller than its view.
    core::Dict far = gui::Attos::defaultFeaturesDict();
    far.set("TEXT", "LINE1-09 PMPA-01");
    far.set("Y", 3000);
    add({"MACHINES", "LINE1", "PUMP", "LINE1_09_PMPA_01", Value::makeDict(far)});
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    clickListItem("list_01", "LINE1_01_PMPA");
    clickListItem("list_01", "LINE1_01_PMPA");
    clickButton("DELETE");
    // The first atto stood on the component's place and the second beside it. Deleting the first
    // leaves that place empty with the second still there.
    clickListItem("list_03", "LINE1_01_PMPA_01");
    clickButton("ADD");
    // The component's place is free again: the next one goes there.
    clickListItem("list_01", "LINE1_02_PMPA");
    EXPECT_EQ(stored("LINE1_02_PMPA_01", "X"), "150");

    // The wheel over a label scrolls the canvas and leaves the label's look
    // alone; Ctrl and the wheel change the wrap length of the selection.
    auto* scroll = page()->findChild<QScrollArea*>("sketch_scroll");
    QLabel* label = onCanvas("LINE1_02_PMPA_01");
    ASSERT_TRUE(scroll && label);
    scroll->ensureWidgetVisible(label);
    settle();
    QScrollBar* bar = scroll->verticalScrollBar();
    // Starting at the top leaves room to scroll down, so the bar can only fail to move if the turn
    // did not reach the view.
    bar->setValue(0);
    settle();
    const int before = bar->value();
    // A wheel turn towards the user over the label. Qt passes a real turn
    // the label leaves (does not accept) on to the view around it, which
    // scrolls; a made-up event is not passed on, so the test hands it on.
    auto wheel = [&label, scroll](Qt::KeyboardModifiers mods) {
        const QPointF at(5, 5);
        // An angle of -120 is one usual wheel step towards the user; the empty point is the pixel
        // delta.
        QWheelEvent event(at, label->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(label, &event);
        const bool passedOn = !event.isAccepted();
        if (passedOn) {
            const QPointF inView = label->mapTo(scroll->viewport(), at);
            QWheelEvent onView(inView, scroll->viewport()->mapToGlobal(inView), QPoint(),
                               QPoint(0, -120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &onView);
        }
        settle();
        // True means that the label left the turn to the view, false that it used the turn itself.
        return passedOn;
    };
    // Reads the live items behind the canvas and not the store. The -1 for an unknown tag cannot
    // be mistaken for the 0 of an atto without a wrap length.
    auto wrapOf = [](const QString& tag) {
        for (const auto& item : gui::Attos::current_device_list) {
            if (item->tag_name == tag)
                return item->intFeature("WRAPLENGHT");
        }
        return -1;
    };
    EXPECT_TRUE(wheel(Qt::NoModifier));
    EXPECT_GT(bar->value(), before);
    EXPECT_EQ(wrapOf("LINE1_02_PMPA_01"), 0);
    // Ctrl and the wheel work on the selection, so the label is clicked first.
    QTest::mouseClick(onCanvas("LINE1_02_PMPA_01"), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    label = onCanvas("LINE1_02_PMPA_01");
    EXPECT_FALSE(wheel(Qt::ControlModifier));
    // One wheel step with Ctrl takes the wrap length from 0 to 3.
    EXPECT_EQ(wrapOf("LINE1_02_PMPA_01"), 3);
}

TEST_F(MachinesPage, TwoThousandAttosAreBandedDraggedAndStoredWithTheMouse) {
    // Rows of 50 labels, 100 points apart across and 40 down.
    auto placeOf = [](int k) { return QPoint(60 + k % 50 * 100, 60 + k / 50 * 40); };
    QStringList all;
    for (int k = 0; k < 2000; ++k) {
        // There are 100 subunits to a unit. The field width of 2 is a minimum, so 0 gives
        // LINE1_01_PMPA_01 and 199 gives LINE1_02_PMPA_100, and the tags stay distinct.
        const QString tag = QStringLiteral("LINE1_%1_PMPA_%2")
                                .arg(k / 100 + 1, 2, 10, QChar(u'0'))
                                .arg(k % 100 + 1, 2, 10, QChar(u'0'));
        core::Dict look = gui::Attos::defaultFeaturesDict();
        look.set("TEXT", tag);
        look.set("X", placeOf(k).x());
        look.set("Y", placeOf(k).y());
        look.set("WIDTH", "8");
        look.set("HEIGHT", "1");
        add({"MACHINES", "LINE1", "PUMP", tag, Value::makeDict(look)});
        all.push_back(tag);
    }
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    auto* canvas = page()->findChild<QWidget*>("sketch_canvas");
    ASSERT_TRUE(canvas);

    // A band over the first four rows, then the first label dragged by
    // (30, 24) in six steps: the 200 selected attos move, no other.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(canvas, QPoint(6, 6));
    // The band ends at (4965, 185), just inside the last label of the fourth row, so touching a
    // label is enough to select it. The fifth row starts at 220 and stays outside.
    QTest::mouseMove(canvas, placeOf(199) + QPoint(5, 5));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, placeOf(199) + QPoint(5, 5));
    settle();
    QLabel* first = onCanvas(all[0]);
    ASSERT_TRUE(first);
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The label follows the pointer, so the same label point means a further (5, 4) from the press
    // point (10, 10) at each step: six steps make (30, 24).
    for (int step = 0; step < 6; ++step)
        QTest::mouseMove(first, QPoint(15, 14));
    QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, QPoint(15, 14));
    settle();
    // Wrong tags are gathered first, so a broken drag gives one failure with a count and not
    // thousands.
    QStringList wrong;
    for (int k = 0; k < 2000; ++k) {
        const QPoint want = placeOf(k) + (k < 200 ? QPoint(30, 24) : QPoint());
        // Each stored() call walks the machine's records from the start, so these two calls for
        // each atto make up much of the loop's work.
        const QPoint got(stored(all[k], "X").toInt(), stored(all[k], "Y").toInt());
        if (got != want)
            wrong.push_back(all[k]);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " attos misplaced, first "
                                 << wrong.value(0).toStdString();

    // The far corner scrolled into view shows its labels where they lie.
    auto* scroll = page()->findChild<QScrollArea*>("sketch_scroll");
    scroll->verticalScrollBar()->setValue(placeOf(1999).y() - 100);
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    settle();
    // Labels are matched by tag, so this also shows that the last of the 2000 has a label once its
    // corner is in view.
    QLabel* last = onCanvas(all[1999]);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text(), all[1999]);
    EXPECT_TRUE(last->isVisible());
    // No atto has a negative place here, so the canvas is not shifted and a label's place in the
    // view is its stored place less the two scroll values.
    EXPECT_EQ(last->mapTo(scroll->viewport(), QPoint()),
              placeOf(1999) - QPoint(scroll->horizontalScrollBar()->value(),
                                     scroll->verticalScrollBar()->value()));
}
