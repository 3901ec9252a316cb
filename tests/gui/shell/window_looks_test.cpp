// The window as a user reads it, on the demonstration project: every
// caption fits its widget in the widget's own font, and every text stands
// out from its background.
#include "gui/kit/fonts.h"
#include "gui/kit/style.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/menu_bar.h"
#include "gui/shell/popups.h"
#include "gui/shell/status_line.h"
#include "support/demo_fixture.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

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
        QSize need = b->fontMetrics().size(Qt::TextSingleLine, b->text());
        const QString what = QStringLiteral("button \"%1\"").arg(b->text());
        // A list item narrower than its caption shows it shortened, and
        // whole as its tooltip.
        if (b->property("shortened").toBool()) {
            if (b->toolTip() != b->text())
                out.cut
                    << QStringLiteral("%1: %2 is shortened without its tooltip").arg(where, what);
            need = b->fontMetrics().size(
                Qt::TextSingleLine,
                b->fontMetrics().elidedText(b->text(), Qt::ElideRight, room.width()));
        }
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
        // A page's table shows every column side by side: a user should not
        // have to scroll sideways to read a row's value.
        if (view->objectName() == QLatin1String("table")) {
            const int columns = header->length();
            const int room = view->viewport()->width();
            if (columns > room) {
                QStringList out_of_sight;
                for (int c = 0; c < header->count(); ++c) {
                    if (!header->isSectionHidden(c) &&
                        header->sectionViewportPosition(c) + header->sectionSize(c) > room)
                        out_of_sight << view->model()->headerData(c, Qt::Horizontal).toString();
                }
                out.cut << QStringLiteral(
                               "%1: the table needs %2 pixels for its columns, shows "
                               "%3; out of sight: %4")
                               .arg(where)
                               .arg(columns)
                               .arg(room)
                               .arg(out_of_sight.join(", "));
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

// An access level and a window size: the window is 0.9 of the screen's width
// and 0.8 of its height, so 1728 x 864 on 1920 x 1080, 1440 x 720 on
// 1600 x 900 and 1229 x 614 on 1366 x 768.
struct LooksCase {
    int level;
    QSize window;
};

void PrintTo(const LooksCase& c, std::ostream* os) {
    *os << "level " << c.level << " at " << c.window.width() << "x" << c.window.height();
}

class WindowLooks : public DemoFixture, public ::testing::WithParamInterface<LooksCase> {
  protected:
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
    const LooksCase c = GetParam();
    openDemo(c.level, c.window, [this](QWidget* popup) {
        inspect(popup, QStringLiteral("ACCESS LEVEL pop-up"), findings);
    });
    const QString prefix = QStringLiteral("LEVEL %1 AT %2x%3 > ")
                               .arg(c.level)
                               .arg(c.window.width())
                               .arg(c.window.height());
    look(prefix + "idle view");

    // Every page the level offers, reached as a user reaches it.
    int pages = 0;
    for (const gui::PagePath& path : offeredPages()) {
        visit(path);
        if (path.size() == 3) {
            EXPECT_EQ(gui::FrameBody::SHOWN_PATH, path);
        }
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
    EXPECT_GT(pages, c.level == 5 ? 5 : 20);
    EXPECT_TRUE(findings.cut.isEmpty()) << findings.cut.join("\n").toStdString();
    EXPECT_TRUE(findings.faint.isEmpty()) << findings.faint.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(DemoAtLevels, WindowLooks,
                         ::testing::Values(LooksCase{0, {1728, 864}}, LooksCase{2, {1728, 864}},
                                           LooksCase{5, {1728, 864}}));
// The window on 1600 x 900 and 1366 x 768 screens, and filling a 1366 x 768
// screen: the panels give up width down to their captions, and no page
// needs scrolling to.
INSTANTIATE_TEST_SUITE_P(DemoOnSmallerScreens, WindowLooks,
                         ::testing::Values(LooksCase{0, {1440, 720}}, LooksCase{0, {1229, 614}},
                                           LooksCase{5, {1229, 614}}, LooksCase{0, {1366, 768}}));

// The fonts a project names are drawn in the families the window chooses,
// whatever else the machine has: here the common stand-ins for those names
// (Liberation, URW, Chrome OS fonts), which fontconfig would pick for Arial
// and the rest, are installed (scripts/deps) and change nothing.
TEST(WindowFonts, EveryFontNameIsDrawnInAChosenFamilyWithTheStandInsInstalled) {
    const QStringList installed = QFontDatabase::families();
    QStringList standIns;
    for (const char* family : {"Liberation Sans", "Nimbus Sans", "Arimo"}) {
        if (installed.contains(QString::fromLatin1(family)))
            standIns << QString::fromLatin1(family);
    }
    if (standIns.isEmpty()) {
        GTEST_SKIP() << "none of the stand-in fonts is installed: run scripts/deps "
                        "(fonts-liberation2, fonts-urw-base35, fonts-croscore)";
    }
    EXPECT_TRUE(gui::missingDrawnFamilies().isEmpty())
        << gui::missingDrawnFamilies().join(", ").toStdString();
    const QStringList drawn{gui::drawnFamilies::sans, gui::drawnFamilies::serif,
                            gui::drawnFamilies::mono};
    QStringList names = core::FrameVisualization::getFonts();
    names << "Helvetica"
          << "Courier 10 Pitch"
          << "";
    for (const QString& name : names) {
        for (const bool bold : {false, true}) {
            const QFont font = gui::slotFont(core::StyleFont{name, 13, bold});
            const QString family = QFontInfo(font).family();
            EXPECT_TRUE(drawn.contains(family))
                << name.toStdString() << " is drawn in " << family.toStdString();
        }
    }
    // The look the slots and the sketch name by default, and the scripts'.
    EXPECT_EQ(QFontInfo(gui::slotFont(core::StyleFont{"Arial", 25, true})).family(),
              gui::drawnFamilies::sans);
    EXPECT_EQ(QFontInfo(gui::drawnFont("Times New Roman", 13)).family(), gui::drawnFamilies::serif);
    EXPECT_EQ(QFontInfo(gui::drawnFont("Courier New", 13)).family(), gui::drawnFamilies::mono);
    EXPECT_TRUE(QFontInfo(gui::monospacedLike(gui::drawnFont("Arial", 13))).fixedPitch());
}
