#pragma once

#include "core/files/generator.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/gui_state.h"
#include "gui/shell/master_frame.h"
#include "gui/shell/navigation_tree.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// A fresh program with its main window on screen, in a temporary workspace,
// driven the way a user drives it: menu entries, double clicks in the
// navigation tree, clicks on a page's buttons and table rows, typing into
// its text fields. Every helper lets the window settle afterwards, so the
// widgets a handler replaced are gone and the new ones are laid out.
class GuiFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("CORVANE_CONFIG", dir_.filePath("corvane.ini").toUtf8());
        qputenv("CORVANE_CACHE_DIR", dir_.filePath("cache").toUtf8());
        gui::resetGuiState();
        core::Generator::WORKSPACE_DIR = dir_.path();
        // A workspace in use: the window makes none (first_start_test starts
        // without one).
        ASSERT_TRUE(QDir(dir_.path()).mkpath("CORVANE"));
        window_ = std::make_unique<gui::MasterFrame>();
        window_->resize(1600, 1000);
        window_->show();
        settle();
    }

    void TearDown() override {
        window_.reset();
        settle();
        gui::resetGuiState();
        qunsetenv("CORVANE_CONFIG");
        qunsetenv("CORVANE_CACHE_DIR");
    }

    // Runs what the last input left pending: layouts, shows, deletions.
    static void settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // ---- The project

    static void add(std::initializer_list<core::Value> fields) {
        core::Database::add_tag_to_Database(core::Value::makeList(fields));
    }

    // An open project at an access level, its tree and menus built from the
    // records added so far.
    static void openProject(const QString& name, int level) {
        core::Database::PROJECT_FILE_NAME = name;
        core::Database::PASSWORD_ENABLE = level;
        core::FrameDatabaseConfig::cleanConfigurationVisualization();
        settle();
    }

    // The records of one kind in their text form.
    static std::string records(const core::List& root) {
        return core::writeLiteral(core::Value::makeList(core::Database::get_root_matrix(root)))
            .toStdString();
    }

    QString workspaceFile(const QString& relative) const { return dir_.filePath(relative); }

    // ---- Showing a page

    // Triggers an entry of a page menu (or of PROJECT) on the menu bar.
    void chooseMenu(const QString& menu, const QString& entry) {
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() != menu || !top->menu())
                continue;
            for (QAction* a : top->menu()->actions()) {
                if (!a->isSeparator() && a->text().trimmed() == entry) {
                    a->trigger();
                    settle();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no menu entry " << menu.toStdString() << " > " << entry.toStdString();
    }

    // The tree item at a path of item texts, or null.
    static QTreeWidgetItem* treeItem(const QStringList& path) {
        QTreeWidget* tree = gui::FrameNavigationTree::tree;
        if (!tree || path.isEmpty())
            return nullptr;
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !item; ++i) {
            if (tree->topLevelItem(i)->text(0) == path.front())
                item = tree->topLevelItem(i);
        }
        for (qsizetype depth = 1; depth < path.size() && item; ++depth) {
            QTreeWidgetItem* child = nullptr;
            for (int i = 0; i < item->childCount() && !child; ++i) {
                if (item->child(i)->text(0) == path[depth])
                    child = item->child(i);
            }
            item = child;
        }
        return item;
    }

    // Double-clicks the tree item at the path with the mouse, as a user
    // opens a page from the tree; folded branches on the way are opened by
    // double-clicking them first.
    void doubleClickTree(const QStringList& path) {
        for (qsizetype depth = 1; depth <= path.size(); ++depth) {
            QTreeWidgetItem* item = treeItem(path.mid(0, depth));
            if (!item) {
                ADD_FAILURE() << "no tree item " << path.mid(0, depth).join(" > ").toStdString();
                return;
            }
            if (depth == path.size() || !item->isExpanded())
                doubleClickItem(gui::FrameNavigationTree::tree, item);
        }
    }

    // ---- The page on show

    static QWidget* page() { return gui::FrameBody::parent_frame; }

    static QString title() {
        auto* label = page() ? page()->findChild<QLabel*>("header_title") : nullptr;
        return label ? label->text() : QString();
    }

    static QString status() {
        return gui::MasterFrame::logs_label ? gui::MasterFrame::logs_label->text() : QString();
    }

    // A page button (header, toggle, input button, list moves) by its
    // caption, blanks around it ignored; the items of button lists are not
    // among them.
    static QPushButton* button(const QString& caption) {
        QList<QPushButton*> found;
        for (QPushButton* b : page()->findChildren<QPushButton*>()) {
            if (b->text().trimmed() == caption && !inButtonList(b))
                found.push_back(b);
        }
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " page buttons read " << caption.toStdString();
            return nullptr;
        }
        return found.front();
    }

    // The item buttons of a button list ("list_01" to "list_04"), in order.
    static QList<QPushButton*> listButtons(const QString& list) {
        QWidget* panel = page()->findChild<QWidget*>(list);
        QWidget* items = panel ? panel->findChild<QWidget*>("list_items") : nullptr;
        return items ? items->findChildren<QPushButton*>() : QList<QPushButton*>();
    }

    static QStringList listItems(const QString& list) {
        QStringList out;
        for (QPushButton* b : listButtons(list))
            out.push_back(b->text());
        return out;
    }

    static QPushButton* listButton(const QString& list, const QString& text) {
        for (QPushButton* b : listButtons(list)) {
            if (b->text() == text)
                return b;
        }
        ADD_FAILURE() << "no item " << text.toStdString() << " in " << list.toStdString() << ": "
                      << listItems(list).join("|").toStdString();
        return nullptr;
    }

    // Clicks a button with the mouse, scrolled into view first.
    static void click(QPushButton* b) {
        if (!b)
            return;
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(b);
                break;
            }
        }
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }

    static void clickButton(const QString& caption) { click(button(caption)); }
    static void clickListItem(const QString& list, const QString& text) {
        click(listButton(list, text));
    }

    // ---- The table

    static QTreeWidget* table() { return page()->findChild<QTreeWidget*>("table"); }

    // The captions of the columns a user sees.
    static QStringList tableHeader() {
        QStringList out;
        QTreeWidget* t = table();
        for (int c = 0; t && c < t->columnCount(); ++c) {
            if (!t->isColumnHidden(c))
                out.push_back(t->headerItem()->text(c));
        }
        return out;
    }

    // The rows as a user sees them: the cells of the shown columns.
    static QList<QStringList> tableRows() {
        QList<QStringList> rows;
        QTreeWidget* t = table();
        for (int r = 0; t && r < t->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c) {
                if (!t->isColumnHidden(c))
                    cells.push_back(t->topLevelItem(r)->text(c));
            }
            rows.push_back(cells);
        }
        return rows;
    }

    static void doubleClickRow(int row) {
        QTreeWidget* t = table();
        if (!t || row < 0 || row >= t->topLevelItemCount()) {
            ADD_FAILURE() << "no table row " << row;
            return;
        }
        doubleClickItem(t, t->topLevelItem(row));
    }

    // ---- Text fields

    static QLineEdit* headerInput() { return page()->findChild<QLineEdit*>("header_input_entry"); }
    // The page's text view (logs, scripts).
    static QPlainTextEdit* textView() { return page()->findChild<QPlainTextEdit*>("log_text"); }
    // The ADD page's input area.
    static QPlainTextEdit* textInput() {
        return page()->findChild<QPlainTextEdit*>("body_text_area");
    }

    // Selects everything in the field and types the text over it.
    static void typeInto(QWidget* field, const QString& text) {
        if (!field) {
            ADD_FAILURE() << "no field to type " << text.toStdString() << " into";
            return;
        }
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // A line end is the Return key.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClicks(field, lines[i]);
        }
        settle();
    }

    QTemporaryDir dir_;
    std::unique_ptr<gui::MasterFrame> window_;

  private:
    static bool inButtonList(QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w->objectName() == QLatin1String("list_items"))
                return true;
        }
        return false;
    }

    // Press, release, then the double click and its release at the item's
    // centre, as the view receives them from a real mouse.
    static void doubleClickItem(QTreeWidget* view, QTreeWidgetItem* item) {
        view->scrollToItem(item);
        settle();
        const QPoint at = view->visualItemRect(item).center();
        QPointer<QWidget> viewport = view->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        if (viewport)
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
};
