// The window driven from the keyboard: Tab walks every page in the order it
// is read and worked, the control that has the keyboard shows it, Enter
// presses buttons, text views let the keyboard out, pop-ups answer to
// access keys and the tree finds rows by their whole path.
#include "gui/kit/keyboard.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"
#include "gui/shell/navigation_tree.h"
#include "support/demo_fixture.h"

#include <QImage>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <optional>

namespace {

class Keyboard : public DemoFixture {
  protected:
    // The demonstration at a level, the window active again once the
    // access-level pop-up is gone: the keyboard goes to the active window.
    void openDemoActive(int level) {
        openDemo(level, {1728, 864});
        QApplication::setActiveWindow(window_.get());
        window_->activateWindow();
        settle();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = focused();
        ASSERT_TRUE(target);
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
        settle();
    }

    // The part of the page a control stands in: the header, or the body
    // panel that holds it.
    static QWidget* panelOf(QWidget* w) {
        for (; w && w->parentWidget(); w = w->parentWidget()) {
            const QString parent = w->parentWidget()->objectName();
            if (parent == "body_frame" || parent == "header_frame" || parent == "page_area")
                return w;
        }
        return nullptr;
    }
    static bool inHeader(QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w->objectName() == "header_frame")
                return true;
        }
        return false;
    }
    static QString name(QWidget* w) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        return QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), text.trimmed());
    }

    // How the ring of a button shows once it has the keyboard: its outer
    // pixels against what stands beside the button, its inner pixel against
    // what was there before (the fill). The lesser of the two contrasts.
    static double ringContrast(QPushButton* b) {
        b->clearFocus();
        settle();
        const QImage before = b->grab().toImage();
        b->setFocus(Qt::TabFocusReason);
        settle();
        const QImage now = b->grab().toImage();
        const int middle = now.height() / 2;
        const QColor outer = now.pixelColor(0, middle);
        const double inner =
            gui::contrastRatio(now.pixelColor(2, middle), before.pixelColor(2, middle));
        QWidget* around = b->parentWidget();
        const QImage outside = around->grab().toImage();
        const QRect g = b->geometry();
        std::optional<QColor> neighbour;
        for (const QPoint beside :
             {QPoint(g.left() - 1, g.center().y()), QPoint(g.center().x(), g.top() - 1),
              QPoint(g.right() + 1, g.center().y()), QPoint(g.center().x(), g.bottom() + 1)}) {
            // The first pixel beside the button that another control does
            // not cover.
            QWidget* there = around->childAt(beside);
            if (outside.rect().contains(beside) && (!there || there == around)) {
                neighbour = outside.pixelColor(beside);
                break;
            }
        }
        // A button between others (a list's items) has only its own fill
        // to stand out from.
        if (!neighbour)
            return inner;
        return std::min(gui::contrastRatio(outer, *neighbour), inner);
    }
};

}  // namespace

// Every page at level 0: Tab from the tree reaches each control of the page
// once, header first (left to right), then the body's panels left to right,
// each top to bottom, the header's command button last; every control shows
// that it has the keyboard.
TEST_F(Keyboard, TabWalksEveryPageInReadingOrderWithAVisibleRing) {
    openDemoActive(0);
    QStringList problems;
    int pages = 0;
    for (const gui::PagePath& path : offeredPages()) {
        visit(path);
        ++pages;
        const QString where = path.join(" > ");
        gui::FrameNavigationTree::tree->setFocus(Qt::TabFocusReason);
        settle();
        QList<QWidget*> chain;
        QString leftFor;
        for (int step = 0; step < 5000; ++step) {
            press(Qt::Key_Tab);
            QWidget* now = focused();
            if (!now || !page() || !page()->isAncestorOf(now)) {
                leftFor = now ? name(now) : QStringLiteral("nothing");
                break;
            }
            if (chain.contains(now)) {
                problems << where + ": Tab comes back to " + name(now) + " within the page";
                break;
            }
            chain.push_back(now);
        }
        // Every control the page offers to the keyboard is on the way.
        for (QWidget* w : page()->findChildren<QWidget*>()) {
            if (w->isVisibleTo(window_.get()) && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
                !chain.contains(w)) {
                problems << where + ": Tab never reaches " + name(w) + " (it leaves after " +
                                (chain.isEmpty() ? QStringLiteral("none") : name(chain.last())) +
                                " for " + leftFor + ")";
            }
        }
        // In reading order.
        int last = -1;
        QWidget* lastPanel = nullptr;
        int lastY = -1;
        bool commandReached = false;
        for (QWidget* w : chain) {
            if (commandReached) {
                problems << where + ": " + name(w) + " comes after the header's command button";
                break;
            }
            if (w->property("tabLast").toBool()) {
                commandReached = true;
                continue;
            }
            QWidget* panel = panelOf(w);
            const int stage = inHeader(w) ? 0 : 1;
            const int x = panel ? panel->mapTo(window_.get(), QPoint()).x() : 0;
            const int order = stage * 100000 + x;
            // Where it shows: a scrolled canvas begins above its view.
            const int y = w->mapTo(window_.get(), w->visibleRegion().boundingRect().topLeft()).y();
            const bool followsItsField = w->property("tabAfter").value<QObject*>() != nullptr;
            if (order < last ||
                (panel == lastPanel && y < lastY && !followsItsField && !inHeader(w))) {
                problems << where + ": " + name(w) + " is reached out of reading order";
            }
            last = std::max(last, order);
            lastPanel = panel;
            lastY = y;
        }
        for (QWidget* w : chain) {
            auto* b = qobject_cast<QPushButton*>(w);
            if (!b || b->width() < 6 || b->height() < 6)
                continue;
            const double ratio = ringContrast(b);
            if (ratio < 3)
                problems << QStringLiteral("%1: the ring of %2 reads %3:1")
                                .arg(where, name(b))
                                .arg(ratio, 0, 'f', 2);
        }
        // On the ADD pages names are typed, added, then saved.
        if (path.front() == "ADD") {
            const qsizetype field = chain.indexOf(textInput());
            const qsizetype add = chain.indexOf(button("ADD"));
            const qsizetype save = chain.indexOf(button("SAVE"));
            EXPECT_TRUE(field >= 0 && field < add && add < save)
                << where.toStdString() << ": field " << field << ", ADD " << add << ", SAVE "
                << save;
        }
    }
    EXPECT_GT(pages, 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST_F(Keyboard, EnterPressesTheFocusedButtonAndTabLeavesTextViews) {
    openDemoActive(0);
    // ADD > MACHINE: a name typed, Tab to ADD, Enter adds it.
    chooseMenu("ADD", "MACHINE");
    textInput()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(textInput(), "LINE9");
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), button("ADD"));
    press(Qt::Key_Return);
    EXPECT_TRUE(listItems("list_01").contains("LINE9"));
    EXPECT_FALSE(textInput()->toPlainText().contains('\t'));

    // A script editor keeps no tab: Tab moves on, Shift+Tab and Ctrl+Tab too.
    doubleClickTree({"DEFAULT DATA", "ALL", "TABLE SCRIPT"});
    QPlainTextEdit* script = textView();
    ASSERT_TRUE(script);
    const QString before = script->toPlainText();
    for (const auto& [key, mods] : std::initializer_list<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_Tab, Qt::NoModifier},
             {Qt::Key_Backtab, Qt::ShiftModifier},
             {Qt::Key_Tab, Qt::ControlModifier},
             {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}}) {
        script->setFocus(Qt::OtherFocusReason);
        settle();
        press(key, mods);
        EXPECT_NE(focused(), script) << key << " " << mods;
    }
    EXPECT_EQ(script->toPlainText(), before);
    // Scripts are shown in a monospaced face; logs wrap.
    EXPECT_TRUE(QFontInfo(script->font()).fixedPitch());
    EXPECT_EQ(script->lineWrapMode(), QPlainTextEdit::NoWrap);
    chooseMenu("MAPPING", "ALL");
    EXPECT_EQ(textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(Keyboard, PopUpsAnswerToAccessKeys) {
    openDemoActive(1);
    // Typed text on a script page, then the tree asked for another page:
    // SAVE CHANGES TO answers Alt+D (DISCARD).
    doubleClickTree({"DEFAULT DATA", "ALL", "TABLE SCRIPT"});
    textView()->setFocus();
    QTest::keyClicks(textView(), "# typed");
    settle();
    doubleClickTree({"MACHINES", "LINE1", "PUMP"});
    QWidget* question = gui::openQuestion();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->windowTitle().startsWith("SAVE CHANGES TO"));
    QTest::keyClick(question, Qt::Key_D, Qt::AltModifier);
    settle();
    EXPECT_FALSE(gui::openQuestion());
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, (gui::PagePath{"MACHINES", "LINE1", "PUMP"}));
    // Every button of a question names its key.
    gui::askQuestion(window_.get(), "Q", {{"YES", Qt::Key_Y, nullptr}, {"NO", Qt::Key_N, nullptr}});
    settle();
    for (QPushButton* b : gui::openQuestion()->findChildren<QPushButton*>())
        EXPECT_TRUE(b->toolTip().startsWith("Alt+")) << b->text().toStdString();
    // Enter presses the button that has the keyboard, not the first one.
    gui::openQuestion()->findChildren<QPushButton*>().last()->setFocus();
    press(Qt::Key_Return);
    EXPECT_FALSE(gui::openQuestion());
}

TEST_F(Keyboard, TreeTypeAheadFollowsWholePaths) {
    openDemoActive(0);
    auto* tree = gui::FrameNavigationTree::tree.data();
    tree->setFocus();
    tree->collapseAll();
    tree->setCurrentItem(tree->topLevelItem(0));
    settle();
    // A blank in the middle of a path is part of it; the branches on the way open.
    QTest::keyClicks(tree, "VIEWER DATA LINE1 PU");
    settle();
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(gui::NavigationTreeWidget::pathText(tree->currentItem()), "VIEWER DATA LINE1 PUMP");
    QTest::keyClick(tree, Qt::Key_Return);
    settle();
    EXPECT_EQ(gui::FrameBody::SHOWN_PATH, (gui::PagePath{"VIEWER DATA", "LINE1", "PUMP"}));
    // After a pause Space closes every branch again.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClick(tree, Qt::Key_Space);
    settle();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree->topLevelItem(i)->isExpanded()) << i;
    // A row's own name among the rows on show: the next one on each press.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(tree, "V");
    const QString first = tree->currentItem()->text(0);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(tree, "V");
    EXPECT_NE(tree->currentItem()->text(0), first);
}
