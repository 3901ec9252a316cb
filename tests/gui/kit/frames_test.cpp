/*
 * Lays out pages by hand on the page object and checks what its builders put on the screen, how
 * the wheel scrolls it and which handler each control calls. A test sets the page's fields first
 * and then calls the Add methods, since titles, list entries and texts come from those fields; the
 * header and body frames are added before what stands in them. After settle() the widgets are
 * looked up by object name or through the fixture's helpers. The size checks need no page and run
 * without the fixture.
 */
#include "gui/kit/frames.h"
#include "gui/shell/frame_body.h"
#include "support/gui_fixture.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class PageKit : public GuiFixture {
  protected:
    // A page object laid out by hand in the page area.
    static gui::Frames* blankPage() {
        gui::Frames* frame = gui::Frames::getFrame("MACHINES");
        frame->UpdateParentFrame(gui::FrameBody::parent_frame);
        return frame;
    }
};

}  // namespace

TEST_F(PageKit, BuildersCreateOnceAndRebuildInPlace) {
    gui::Frames* frame = blankPage();
    frame->header_title = "FIRST";
    frame->AddHeaderFrame();
    frame->AddHeaderLabel();
    frame->header_title = "SECOND";
    frame->AddHeaderLabel();
    frame->header_toggle_title = "ONE";
    frame->AddHeaderCmdToggle(10);
    frame->header_toggle_title = "TWO";
    frame->AddHeaderCmdToggle(10);
    frame->header_input_default = "typed";
    frame->AddHeaderTextInput(10, 10);
    frame->header_input_default = "again";
    frame->AddHeaderTextInput(10, 10);
    settle();
    // One widget of each name shows that the second call made no duplicate. The label keeps its
    // first text, FIRST, while the toggle and the entry take what was set before the second call,
    // TWO and "again".
    EXPECT_EQ(page()->findChildren<QLabel*>("header_title").size(), 1);
    EXPECT_EQ(title(), "FIRST");
    EXPECT_EQ(page()->findChildren<QPushButton*>("header_toggle").size(), 1);
    EXPECT_EQ(page()->findChild<QPushButton*>("header_toggle")->text(), "TWO");
    EXPECT_EQ(page()->findChildren<QLineEdit*>("header_input_entry").size(), 1);
    EXPECT_EQ(headerInput()->text(), "again");
}

TEST(PageKitSizes, ListWidthsAndLineNumbers) {
    // Even a list without entries has a width, 26, rather than none.
    EXPECT_EQ(gui::Frames::listWidth({}), 26);
    EXPECT_EQ(gui::Frames::listWidth({QString(30, 'x'), "short"}), 36);
    EXPECT_EQ(gui::Frames::lineNumbers(""), "001");
    EXPECT_EQ(gui::Frames::lineNumbers("a\nb"), "001\n002");
    // 999 line breaks make 1000 lines. Numbers are padded to three digits but not cut to them, so
    // the last one takes four.
    EXPECT_TRUE(gui::Frames::lineNumbers(QString(999, '\n')).endsWith("999\n1000"));
}

TEST_F(PageKit, WheelOverAListMovesItBySixHundredthsPerNotch) {
    gui::Frames* frame = blankPage();
    frame->AddHeaderFrame();
    frame->AddBodyFrame();
    // Emptied first so that the list holds just the 300 entries added here, enough to overflow the
    // view and give the bar a range.
    frame->body_list_buttons_01_list.clear();
    for (int i = 0; i < 300; ++i)
        frame->body_list_buttons_01_list.push_back(QString::number(i));
    frame->AddListOfButtons01();
    settle();
    auto* bar = frame->body_list_buttons_01_frame->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // An angle delta of 120 is one notch of a common wheel; the minus sign turns it towards the
    // user, which scrolls down.
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(listButtons("list_01").front(), &notch);
    // The bar's range leaves out the page in view, so the page step is added to get the whole
    // length. With a range of 9000 and a step of 1000, a value of 600 is 0.06.
    const double length = bar->maximum() - bar->minimum() + bar->pageStep();
    EXPECT_NEAR(bar->value() / length, 0.06, 0.002);
}

TEST_F(PageKit, WheelOverAListButtonAlsoScrollsTheTextViewOfThePage) {
    gui::Frames* frame = blankPage();
    frame->AddHeaderFrame();
    frame->AddBodyFrame();
    frame->body_list_buttons_01_list.clear();
    for (int i = 0; i < 300; ++i)
        frame->body_list_buttons_01_list.push_back(QString::number(i));
    frame->body_log_text_text = QString("line\n").repeated(2000);
    frame->AddListOfButtons01();
    frame->AddLogText();
    settle();
    auto* list = frame->body_list_buttons_01_frame->findChild<QScrollArea*>()->verticalScrollBar();
    QScrollBar* text = textView()->verticalScrollBar();
    // Without a range the view could not move, and its share below would stay 0 whatever the wheel
    // does.
    ASSERT_GT(text->maximum(), 0);
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(listButtons("list_01").front(), &notch);
    EXPECT_NEAR(list->value() / double(list->maximum() - list->minimum() + list->pageStep()), 0.06,
                0.002);
    // The same single event moves the text by 0.12 of its length, twice the list's share.
    EXPECT_NEAR(text->value() / double(text->maximum() - text->minimum() + text->pageStep()), 0.12,
                0.002);
}

TEST_F(PageKit, EveryControlCallsItsHandlerWithItsItem) {
    // The base page's handlers only print; a page that records what they
    // receive shows the wiring of each builder.
    struct Recorder : gui::Frames {
        Recorder() : gui::Frames("RECORDER") {}
        QStringList calls;
        void MethodCommandButton() override { calls << "button"; }
        void MethodCommandToggle() override { calls << "toggle"; }
        // Adds the field's value to the record, which shows that the typed text has reached the
        // field by the time the handler runs.
        void MethodHeaderTextInput() override { calls << "input " + header_input_textvar; }
        void MethodInputText() override { calls << "text"; }
        void MethodListOfButtons01(const QString& i) override { calls << "01 " + i; }
        void MethodListOfButtons02(const QString& i) override { calls << "02 " + i; }
        void MethodListOfButtons02_left() override { calls << "left"; }
        void MethodListOfButtons02_right() override { calls << "right"; }
        void MethodListOfButtons03(const QString& i) override { calls << "03 " + i; }
        void MethodListOfButtons04(const QString& i) override { calls << "04 " + i; }
        void MethodTableDoubleClick(int row) override { calls << QString("row %1").arg(row); }
    } recorder;
    recorder.UpdateParentFrame(gui::FrameBody::parent_frame);
    recorder.header_button_title = "GO";
    recorder.header_toggle_title = "FLIP";
    recorder.header_input_textbut = "SET";
    recorder.body_text_input_button_title = "PUT";
    for (auto* list : {&recorder.body_list_buttons_01_list, &recorder.body_list_buttons_02_list,
                       &recorder.body_list_buttons_03_list, &recorder.body_list_buttons_04_list})
        *list = {"a", "b"};
    recorder.body_table_header_list = {"K", "V"};
    recorder.body_table_matrix = {{"k1", "v1"}, {"k2", "v2"}};
    recorder.AddHeaderFrame();
    recorder.AddHeaderLabel();
    recorder.AddHeaderCmdButton();
    recorder.AddHeaderCmdToggle(10);
    recorder.AddHeaderTextInput(10, 10);
    recorder.AddBodyFrame();
    recorder.AddInputText(10);
    recorder.AddListOfButtons01();
    recorder.AddListOfButtons02();
    recorder.AddListOfButtons03();
    recorder.AddListOfButtons04();
    recorder.AddTable();
    settle();

    clickButton("GO");
    clickButton("FLIP");
    typeInto(headerInput(), "typed");
    clickButton("SET");
    clickButton("PUT");
    clickListItem("list_01", "b");
    clickListItem("list_02", "a");
    clickButton("LEFT");
    clickButton("RIGHT");
    clickListItem("list_03", "a");
    clickListItem("list_04", "b");
    doubleClickRow(1);
    // The whole list is compared in order, so a missing, repeated or wrongly wired call fails;
    // typing alone adds none. Rows count from 0, so "row 1" is the second row, k2.
    EXPECT_EQ(recorder.calls, (QStringList{"button", "toggle", "input typed", "text", "01 b",
                                           "02 a", "left", "right", "03 a", "04 b", "row 1"}));
}
