// The window as a user reads it, on the demonstration project: every
// caption fits its widget in the widget's own font, and every text stands
// out from its background.
#include "gui/kit/style.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/menu_bar.h"
#include "gui/shell/popups.h"
#include "gui/shell/status_line.h"
#include "support/gui_fixture.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <map>

namespace {

// The window's size on a 1920 x 1080 screen: 0.9 of its width, 0.8 of its height.
constexpr int kWindowWidth = 1728;
constexpr int kWindowHeight = 864;

const char* const kDemoCodes[] = {"demo admin",   "demo engineer", "demo designer",
                                  "demo planner", "demo viewer",   "demo guest"};

void copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// Whether the ancestors cut part of the widget away. Inside a scroll area
// the view scrolls to what it does not show, except sideways when the area
// never scrolls sideways.
bool cutByParents(const QWidget* w) {
    const QWidget* window = w->window();
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect pr(p->mapTo(window, QPoint(0, 0)), p->size());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p) {
            return area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                   (r.left() < pr.left() || r.right() > pr.right());
        }
        if (!pr.contains(r))
            return true;
        if (p == window)
            break;
    }
    return false;
}

// The contrast of the text in an area of a widget as drawn: the area's
// commonest colour is the background, the pixel that stands out most from
// it is the text.
double drawnContrast(QWidget* w, const QRect& area) {
    const QRect r = area.intersected(w->rect());
    if (r.isEmpty())
        return 21;
    const QImage image = w->grab(r).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    double best = 1;
    for (const auto& entry : counts)
        best = std::max(best, gui::contrastRatio(QColor(entry.first), QColor(background)));
    return best;
}

struct Findings {
    QStringList cut;
    QStringList faint;

    void contrast(const QString& where, const QString& what, QWidget* w, const QRect& area) {
        const double ratio = drawnContrast(w, area);
        if (ratio < 4.5)
            faint << QStringLiteral("%1: %2 reads %3:1").arg(where, what).arg(ratio, 0, 'f', 1);
    }
    // The text needs `need` and has `room`, and no panel around may cut it.
    void fits(const QString& where, const QString& what, QWidget* w, const QSize& need,
              const QSize& room);
};

void Findings::fits(const QString& where, const QString& what, QWidget* w, const QSize& need,
                    const QSize& room) {
    if (need.width() > room.width() || need.height() > room.height()) {
        cut << QStringLiteral("%1: %2 needs %3 x %4 pixels, has %5 x %6")
                   .arg(where, what)
                   .arg(need.width())
                   .arg(need.height())
                   .arg(room.width())
                   .arg(room.height());
    } else if (cutByParents(w)) {
        cut << QStringLiteral("%1: %2 is cut off by its panel").arg(where, what);
    }
}

// The first cell of the view that has a tooltip, shown as resting the
// pointer on it shows it: its text must read as well as the rest.
void inspectTooltip(const QString& where, QTreeView* view, Findings& out) {
    QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex cell = model->index(r, c);
            if (view->isColumnHidden(c) || model->data(cell, Qt::ToolTipRole).toString().isEmpty())
                continue;
            view->scrollTo(cell);
            const QPoint at = view->visualRect(cell).center();
            QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &hover);
            QWidget* tip = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            }
            if (!tip) {
                out.faint << QStringLiteral("%1: no tooltip shows over a cell of %2")
                                 .arg(where, view->objectName());
            } else {
                out.contrast(where, QStringLiteral("a tooltip of %1").arg(view->objectName()), tip,
                             tip->rect().adjusted(2, 2, -2, -2));
            }
            QToolTip::hideText();
            return;
        }
    }
}

// Every button, label, list item, table heading, table tooltip and menu
// title of a window.
void inspect(QWidget* root, const QString& where, Findings& out) {
    QWidget* window = root->window();
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(window) || b->text().trimmed().isEmpty())
            continue;
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        const QSize need = b->fontMetrics().size(Qt::TextSingleLine, b->text());
        const QString what = QStringLiteral("button \"%1\"").arg(b->text());
        out.fits(where, what, b, need, room.size());
        out.contrast(where, what, b,
                     QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, need, room));
    }
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().trimmed().isEmpty())
            continue;
        const QString what = QStringLiteral("label \"%1\"").arg(l->text());
        QRect room = l->contentsRect();
        QRect need;
        if (auto* status = qobject_cast<gui::StatusLine*>(l)) {
            need = QRect(room.topLeft(), QSize(room.width(), status->heightForWidth(l->width())));
            room = l->rect();
        } else {
            const int flags =
                static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
            need = l->fontMetrics().boundingRect(room, flags, l->text());
        }
        out.fits(where, what, l, need.size(), room.size());
        out.contrast(where, what, l, need.intersected(room));
    }
    for (QTreeView* view : root->findChildren<QTreeView*>()) {
        if (!view->isVisibleTo(window))
            continue;
        QHeaderView* header = view->header();
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString heading = view->model()->headerData(c, Qt::Horizontal).toString();
            const QString what = QStringLiteral("heading \"%1\"").arg(heading);
            if (header->sectionSize(c) < header->sectionSizeHint(c)) {
                out.cut << QStringLiteral("%1: %2 needs %3 pixels, has %4")
                               .arg(where, what)
                               .arg(header->sectionSizeHint(c))
                               .arg(header->sectionSize(c));
            }
            const int cells = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c);
            if (cells > header->sectionSize(c)) {
                out.cut << QStringLiteral("%1: the cells under %2 need %3 pixels, have %4")
                               .arg(where, what)
                               .arg(cells)
                               .arg(header->sectionSize(c));
            }
            if (!heading.isEmpty()) {
                const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c),
                                    header->height());
                out.contrast(where, what, header, section.adjusted(3, 3, -3, -3));
            }
        }
        if (view->model()->rowCount() > 0) {
            out.contrast(where, QStringLiteral("the rows of %1").arg(view->objectName()),
                         view->viewport(), view->viewport()->rect());
            inspectTooltip(where, view, out);
        }
    }
    // At the window's size a page fits its area: nothing needs scrolling to.
    if (auto* pages = root->findChild<QScrollArea*>("page_scroll")) {
        if (pages->horizontalScrollBar()->maximum() > 0 ||
            pages->verticalScrollBar()->maximum() > 0) {
            out.cut << QStringLiteral("%1: the page is larger than its area by %2 x %3 pixels")
                           .arg(where)
                           .arg(pages->horizontalScrollBar()->maximum())
                           .arg(pages->verticalScrollBar()->maximum());
        }
    }
    for (auto* bar : root->findChildren<gui::WrappingMenuBar*>()) {
        for (QAction* title : bar->actions()) {
            const QRect r = bar->titleRect(title);
            const QString what = QStringLiteral("menu \"%1\"").arg(title->text());
            if (r.isEmpty() || !bar->rect().contains(r))
                out.cut << QStringLiteral("%1: %2 is out of sight").arg(where, what);
            else
                out.contrast(where, what, bar, r);
        }
    }
}

class WindowLooks : public GuiFixture, public ::testing::WithParamInterface<int> {
  protected:
    // The demonstration workspace at an access level, its project open as
    // PROJECT OPEN opens it: the plain copy at level 0, the project file at
    // the others.
    void openDemo(int level) {
        copyFolder(QStringLiteral(CORVANE_SOURCE_DIR "/examples/demo"), dir_.path());
        qputenv("CORVANE_CONFIG", dir_.filePath("corvane-demo.ini").toUtf8());
        window_->resize(kWindowWidth, kWindowHeight);
        settle();
        chooseMenu("PROJECT", "ACCESS LEVEL");
        QWidget* popup = gui::Popups::FRAME_CHANGE_USER_ROOT;
        ASSERT_TRUE(popup);
        inspect(popup, QStringLiteral("ACCESS LEVEL pop-up"), findings);
        typeInto(popup->findChild<QLineEdit*>("popup_entry"), kDemoCodes[level]);
        QTest::keyClick(popup->findChild<QLineEdit*>("popup_entry"), Qt::Key_Return);
        settle();
        ASSERT_EQ(core::Database::PASSWORD_ENABLE, level);
        core::Database::openProjectFile(
            workspaceFile(level == 0 ? "CORVANE/PROJECTS/DEMO/DEMO_DUMMY.cvp"
                                     : "CORVANE/PROJECTS/DEMO/DEMO_PROJECT.cvp"));
        settle();
        ASSERT_EQ(core::Database::PROJECT_FILE_NAME, "DEMO");
    }

    // Inspects the window showing a page; with CORVANE_PAGE_SHOTS set (as
    // scripts/smoke-gui sets it) also saves a picture of it there.
    void look(const QString& where) {
        inspect(window_.get(), where, findings);
        const QString folder = qEnvironmentVariable("CORVANE_PAGE_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QString name = where;
        name.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        window_->grab().save(QStringLiteral("%1/%2-%3.png")
                                 .arg(folder)
                                 .arg(++shots_, 3, 10, QLatin1Char('0'))
                                 .arg(name.toLower()));
    }

    Findings findings;
    int shots_ = 0;
};

}  // namespace

TEST_P(WindowLooks, EveryCaptionFitsAndReadsOnEveryPage) {
    const int level = GetParam();
    openDemo(level);
    const QString prefix = QStringLiteral("LEVEL %1 > ").arg(level);
    look(prefix + "idle view");

    // Every page the level offers, reached as a user reaches it.
    int pages = 0;
    for (const gui::PagePath& path : gui::FrameHeader::MethodGetHeaderConfig()) {
        chooseMenu(path[0], path[1]);
        look(prefix + path.join(" > "));
        ++pages;
    }
    if (level <= 1) {
        chooseMenu("PROJECT", "GENERATOR EXPORT");
        look(prefix + "GENERATORS EXPORT");
        ++pages;
    }
    QList<gui::PagePath> leaves;
    for (const gui::PagePath& path : gui::FrameNavigationTree::MethodGetNavigationConfig()) {
        if (!leaves.contains(path))
            leaves.push_back(path);
    }
    for (const gui::PagePath& path : leaves) {
        doubleClickTree(path);
        EXPECT_EQ(gui::FrameBody::SHOWN_PATH, path);
        look(prefix + path.join(" > "));
        ++pages;
        // A column of mapped data, each value's origin in its tooltip.
        if (path.front() == "VIEWER DATA" && !listButtons("list_01").isEmpty()) {
            QPushButton* member = listButtons("list_01").front();
            const QString name = member->text();
            click(member);
            look(prefix + path.join(" > ") + " > " + name);
        }
    }
    EXPECT_GT(pages, level == 5 ? 5 : 20);
    EXPECT_TRUE(findings.cut.isEmpty()) << findings.cut.join("\n").toStdString();
    EXPECT_TRUE(findings.faint.isEmpty()) << findings.faint.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(DemoAtLevels, WindowLooks, ::testing::Values(0, 2, 5));
