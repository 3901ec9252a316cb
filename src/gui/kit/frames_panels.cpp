// The button lists, the text view and the table of the page widget kit.
#include "gui/kit/frames.h"

#include "gui/kit/body_row.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/fonts.h"
#include "gui/kit/style.h"
#include "gui/kit/table_columns.h"
#include "gui/kit/x11_colours.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include <iostream>

namespace gui {

using V = core::FrameVisualization;

namespace {

// Calls back with the wheel's delta for wheel events of the watched object;
// the event goes on to its receiver.
// The callback answers whether the event is used up. A wheel event that
// travels up through parent widgets is seen once.
class WheelWatcher : public QObject {
  public:
    WheelWatcher(QObject* parent, std::function<bool(QObject*, int)> onWheel)
        : QObject(parent), onWheel_(std::move(onWheel)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel == lastEvent_ && wheel->timestamp() == lastTime_)
            return false;
        lastEvent_ = wheel;
        lastTime_ = wheel->timestamp();
        return onWheel_(watched, wheel->angleDelta().y());
    }

  private:
    std::function<bool(QObject*, int)> onWheel_;
    const QWheelEvent* lastEvent_ = nullptr;
    quint64 lastTime_ = 0;
};

// Moves a scroll bar by a fraction of the whole length per wheel unit, as
// the views' first visible fraction, clamped to the range 0 to 1.
void scrollByFraction(QScrollBar* bar, int delta, double perUnit) {
    if (!bar)
        return;
    const double length = bar->maximum() - bar->minimum() + bar->pageStep();
    if (length <= 0)
        return;
    const double first = (bar->value() - bar->minimum()) / length + delta * perUnit;
    const double top = std::clamp(first, 0.0, 1.0 - bar->pageStep() / length);
    bar->setValue(bar->minimum() + static_cast<int>(top * length + 0.5));
}

// A panel of the body row: as wide as it asks where the page has the
// room, narrower (down to its least width) where the window is too small
// for every panel at its width.
class SizedPanel : public QFrame {
  public:
    using QFrame::QFrame;
    void setWidths(int natural, int least) {
        natural_ = natural;
        least_ = std::min(least, natural);
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QSize hint = QFrame::sizeHint();
        return natural_ > 0 ? QSize(natural_, hint.height()) : hint;
    }
    QSize minimumSizeHint() const override {
        const QSize least = QFrame::minimumSizeHint();
        return least_ > 0 ? QSize(least_, least.height()) : least;
    }

  private:
    int natural_ = 0;
    int least_ = 0;
};

// An item button of a list. Narrower than its caption, it shows the
// caption shortened with an ellipsis and the whole caption as its tooltip.
class ListButton : public QPushButton {
  public:
    ListButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    QSize minimumSizeHint() const override { return {0, QPushButton::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (!shortened_) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = fontMetrics().elidedText(text(), Qt::ElideRight, room());
        painter.drawControl(QStyle::CE_PushButton, option);
    }
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        noteShortened();
    }
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            noteShortened();
    }

  private:
    int room() const {
        QStyleOptionButton option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    }
    void noteShortened() {
        // As wide as it asks, a button shows its caption whole: a list of
        // hundreds measures only where the list is narrow.
        const bool cut =
            width() < sizeHint().width() && fontMetrics().horizontalAdvance(text()) > room();
        if (cut == shortened_)
            return;
        shortened_ = cut;
        setToolTip(cut ? text() : QString());
        setProperty("shortened", cut);
    }

    bool shortened_ = false;
};

// The least width at which a word-wrapped label still shows its whole text
// in its height, with the room on either side that charsWide leaves.
int leastWrappedWidth(QLabel* label) {
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    const int padding = 2 * metrics.horizontalAdvance(QLatin1Char('0'));
    const int height =
        label->maximumHeight() - label->contentsMargins().top() - label->contentsMargins().bottom();
    const int whole = charsWide(label, 0) - padding;
    const auto fits = [&](int width) {
        const QRect need = metrics.boundingRect(QRect(0, 0, width, 4 * height),
                                                Qt::AlignCenter | Qt::TextWordWrap, label->text());
        return need.width() <= width && need.height() <= height;
    };
    int low = 1;
    int high = std::max(whole, 1);
    while (low < high) {
        const int mid = (low + high) / 2;
        if (fits(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return high + padding;
}

}  // namespace

int Frames::listWidth(const QStringList& items) {
    int width = 20;
    for (const QString& item : items)
        width = std::max(width, static_cast<int>(item.size()));
    return width + 6;
}

QString Frames::lineNumbers(const QString& text) {
    const qsizetype count = text.isEmpty() ? 1 : text.split(QLatin1Char('\n')).size();
    QStringList numbers;
    for (qsizetype i = 1; i <= count; ++i)
        numbers.push_back(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    return numbers.join(QLatin1Char('\n'));
}

QWidget* Frames::listPanel(QPointer<QWidget>& handle, const QString& background) {
    if (!body_frame)
        return nullptr;
    if (!handle) {
        handle = new SizedPanel(body_frame);
        auto* layout = static_cast<QHBoxLayout*>(body_frame->layout());
        // Lists go left of the panels that take the remaining width.
        int at = layout->count();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            if (w && w->property("fills").toBool()) {
                at = i;
                break;
            }
        }
        layout->insertWidget(at, handle);
        layout->insertWidget(at + 1, gap(body_frame, true));
    } else {
        clearChildren(handle);
    }
    applyBackground(handle, background);
    return handle;
}

void Frames::fillList(QWidget* panel, const QString& title, const QStringList& items,
                      const core::StyleFont& itemFont,
                      const std::function<void(const QString&)>& handler, bool rainbow, bool roman,
                      QWidget* extraRows) {
    const int w = listWidth(items);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(title, panel);
    label->setObjectName(QStringLiteral("list_title"));
    applyStyle(label, V::BgColorTypeA, V::BgColorTypeD, V::FontTypeCC);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(50);
    // The title is w characters of its font wide, the buttons w - 1 of
    // theirs; whichever caption needs more widens the whole list. The
    // title's background is the panel's: it spans the panel, its text
    // centred, whatever the panel's width.
    int inner = charsWide(label, w);
    // Where the window is too small for that width: the widest caption,
    // and where even that is too wide, the title on two lines, the rows
    // under it whole and the items shortened to a few characters.
    int whole = charsWide(label, 0);
    label->setWordWrap(true);
    int least = leastWrappedWidth(label);
    layout->addWidget(label);
    if (extraRows) {
        layout->addWidget(extraRows);
        least = std::max(least, extraRows->minimumSizeHint().width());
        whole = std::max(whole, extraRows->minimumSizeHint().width());
    }

    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    // The keyboard goes to the items, not to the area that scrolls them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(commonStyleRules() +
                          QStringLiteral(" QScrollArea { background-color: %1; border: none; }")
                              .arg(cssColour(V::BgColorTypeD)));
    auto* inner_frame = new QWidget(scroll);
    inner_frame->setObjectName(QStringLiteral("list_items"));
    applyBackground(inner_frame, V::BgColorTypeD);
    auto* column = new QVBoxLayout(inner_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // In its place before the buttons come: moving a widget later restyles
    // every button on it.
    scroll->setWidget(inner_frame);
    // The buttons of one font are as wide as the widest of them needs:
    // measured on that one, not on each of hundreds.
    struct Widest {
        QPushButton* button = nullptr;
        int advance = -1;
    };
    QHash<QString, Widest> widest;
    for (const QString& item : items) {
        auto* button = new ListButton(item, inner_frame);
        core::StyleFont font = itemFont;
        if (roman)
            font = core::StyleFont{item, 13, true};
        applyListButtonStyle(button, rainbow && x11Colour(item).isValid() ? item : V::BgColorTypeB,
                             font);
        const QString fontKey =
            QStringLiteral("%1|%2|%3").arg(font.family).arg(font.size).arg(font.bold);
        Widest& w1 = widest[fontKey];
        const int advance = button->fontMetrics().horizontalAdvance(item);
        if (advance > w1.advance)
            w1 = {button, advance};
        // A button of a list is named by the list and the item: "ADD LINE1_01_PMPA".
        connect(button, &QPushButton::clicked, this,
                guarded([title, item] { return (title + u' ' + item).trimmed(); },
                        [handler, item] { handler(item); }));
        // One notch (120) moves the list by 0.06 of its length.
        QScrollBar* bar = scroll->verticalScrollBar();
        button->installEventFilter(new WheelWatcher(button, [bar](QObject*, int delta) {
            scrollByFraction(bar, delta, -0.0005);
            return true;
        }));
        column->addWidget(button);
    }
    column->addStretch(1);
    for (const Widest& one : widest) {
        inner = std::max(inner, charsWide(one.button, w - 1));
        const int caption = charsWide(one.button, 0);
        whole = std::max(whole, caption);
        const int frame = one.button->sizeHint().width() - one.advance;
        least = std::max(least, std::min(caption, zeroWidths(one.button->font(), 8) + frame));
    }
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    scroll->setMinimumWidth(least + bar);
    if (auto* sized = dynamic_cast<SizedPanel*>(panel)) {
        sized->setWidths(inner + bar, least + bar);
        setWholeWidth(sized, whole + bar);
    } else {
        scroll->setFixedWidth(inner + bar);
    }
    layout->addWidget(scroll, 1);
}

void Frames::AddListOfButtons01() {
    if (QWidget* panel = listPanel(body_list_buttons_01_frame, V::BgColorTypeA)) {
        panel->setObjectName(QStringLiteral("list_01"));
        fillList(
            panel, body_list_buttons_01_title, body_list_buttons_01_list, V::FontTypeCC,
            [this](const QString& i) { MethodListOfButtons01(i); }, body_list_buttons_01_rainbow,
            false, nullptr);
    }
}

void Frames::AddListOfButtons02() {
    QWidget* panel = listPanel(body_list_buttons_02_frame, V::BgColorTypeC);
    if (!panel)
        return;
    panel->setObjectName(QStringLiteral("list_02"));
    auto* extra = new QWidget(panel);
    auto* rows = new QVBoxLayout(extra);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* selected = new QLabel(body_list_buttons_02_selected, extra);
    selected->setObjectName(QStringLiteral("list_02_selected"));
    selected->setAlignment(Qt::AlignCenter);
    selected->setFixedHeight(70);
    applyReadableStyle(selected, V::BgColorTypeB, V::FontTypeBB);
    selected->setWordWrap(true);
    auto* moves = new QWidget(extra);
    auto* moveRow = new QHBoxLayout(moves);
    moveRow->setContentsMargins(0, 0, 0, 0);
    moveRow->setSpacing(0);
    auto* left = new QPushButton(body_list_buttons_02_text_left, moves);
    auto* right = new QPushButton(body_list_buttons_02_text_right, moves);
    left->setObjectName(QStringLiteral("list_02_left"));
    right->setObjectName(QStringLiteral("list_02_right"));
    for (QPushButton* b : {left, right})
        applyReadableStyle(b, V::BgColorTypeB, V::FontTypeBB);
    connect(left, &QPushButton::clicked, this,
            guarded(captionOf(left), [this] { MethodListOfButtons02_left(); }));
    connect(right, &QPushButton::clicked, this,
            guarded(captionOf(right), [this] { MethodListOfButtons02_right(); }));
    moveRow->addWidget(left, 1);
    moveRow->addWidget(right, 1);
    rows->addWidget(selected);
    rows->addWidget(moves);
    rows->addWidget(gap(extra, false));
    fillList(
        panel, body_list_buttons_02_title, body_list_buttons_02_list, V::FontTypeBB,
        [this](const QString& i) { MethodListOfButtons02(i); }, false, false, extra);
}

void Frames::AddListOfButtons03() {
    if (QWidget* panel = listPanel(body_list_buttons_03_frame, V::BgColorTypeA)) {
        panel->setObjectName(QStringLiteral("list_03"));
        fillList(
            panel, body_list_buttons_03_title, body_list_buttons_03_list, V::FontTypeBB,
            [this](const QString& i) { MethodListOfButtons03(i); }, false,
            body_list_buttons_03_roman, nullptr);
    }
}

void Frames::AddListOfButtons04() {
    if (QWidget* panel = listPanel(body_list_buttons_04_frame, V::BgColorTypeA)) {
        panel->setObjectName(QStringLiteral("list_04"));
        fillList(
            panel, body_list_buttons_04_title, body_list_buttons_04_list, V::FontTypeBB,
            [this](const QString& i) { MethodListOfButtons04(i); }, false, false, nullptr);
    }
}

// A panel that takes the remaining width: title row, then the contents.
QWidget* Frames::fillPanel(QPointer<QWidget>& handle, const QString& title) {
    if (!body_frame)
        return nullptr;
    if (!handle) {
        handle = new SizedPanel(body_frame);
        handle->setProperty("fills", true);
        static_cast<QHBoxLayout*>(body_frame->layout())->addWidget(handle, 1);
    } else {
        clearChildren(handle);
    }
    applyBackground(handle, V::BgColorTypeA);
    auto* layout = new QVBoxLayout(handle);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(title, handle);
    label->setObjectName(QStringLiteral("panel_title"));
    applyStyle(label, V::BgColorTypeA, V::BgColorTypeD, V::FontTypeCC);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(50);
    layout->addWidget(label);
    return handle;
}

void Frames::AddLogText() {
    QWidget* panel = fillPanel(body_log_text_frame, body_log_text_title);
    if (!panel)
        return;
    auto* row = new QWidget(panel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* area = new QPlainTextEdit(row);
    area->setObjectName(QStringLiteral("log_text"));
    applyReadableStyle(area, V::BgColorTypeD, V::FontTypeD);
    // Scripts (the views with line numbers) keep their lines as typed, in a
    // monospaced face of font D's size so that indentation lines up; logs
    // wrap at the view's edge, so no row ends out of sight.
    const bool script = body_log_text_lines;
    area->setLineWrapMode(script ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    if (script)
        area->setFont(monospacedLike(slotFont(V::FontTypeD)));
    // Tab moves on to the next control, as everywhere in the window.
    area->setTabChangesFocus(true);
    area->setPlainText(body_log_text_text);
    body_log_text_built = body_log_text_text;
    // Typing shows at once whether something would be lost.
    connect(area, &QPlainTextEdit::textChanged, this, [] { noteEdit(); });
    body_log_text_area = area;
    body_log_text_canva = nullptr;
    if (body_log_text_lines) {
        auto* gutter = new QPlainTextEdit(row);
        gutter->setObjectName(QStringLiteral("log_gutter"));
        gutter->setReadOnly(true);
        gutter->setFixedWidth(45);
        gutter->setFrameShape(QFrame::NoFrame);
        gutter->setLineWrapMode(QPlainTextEdit::NoWrap);
        gutter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        gutter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The same edge as the field, so that each number stands level
        // with its line.
        gutter->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: %2;"
                                             " border: 2px solid %1; }")
                                  .arg(cssColour(V::BgColorTypeD), cssColour(V::BgColorTypeA)));
        gutter->setFont(area->font());
        gutter->setFocusPolicy(Qt::NoFocus);
        gutter->setPlainText(lineNumbers(body_log_text_text));
        // Numbers follow every change and stay level with their lines.
        connect(area, &QPlainTextEdit::textChanged, gutter, [area, gutter] {
            gutter->setPlainText(lineNumbers(area->toPlainText()));
            gutter->verticalScrollBar()->setValue(area->verticalScrollBar()->value());
        });
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, gutter,
                [gutter](int v) { gutter->verticalScrollBar()->setValue(v); });
        layout->addWidget(gutter);
        body_log_text_canva = gutter;
    }
    layout->addWidget(area, 1);
    // While the page shows, a wheel turn anywhere in the program scrolls
    // the view: one notch moves it by 0.12 of the text's length.
    area->setProperty("appWheel", true);
    auto* watcher = new WheelWatcher(area, [area](QObject* target, int delta) {
        if (!area->isVisible())
            return false;
        scrollByFraction(area->verticalScrollBar(), delta, -0.001);
        // Over the text itself this is the only scrolling.
        return target == area || target == area->viewport();
    });
    qApp->installEventFilter(watcher);
    panel->layout()->addWidget(row);
    static_cast<QVBoxLayout*>(panel->layout())->setStretchFactor(row, 1);
}

void Frames::AddTable() {
    QWidget* panel = fillPanel(body_table_frame, body_table_title);
    if (!panel)
        return;
    auto* table = new QTreeWidget(panel);
    table->setObjectName(QStringLiteral("table"));
    table->setRootIsDecorated(false);
    table->setColumnCount(static_cast<int>(body_table_header_list.size()));
    table->setHeaderLabels(body_table_header_list);
    styleTableView(table);
    table->header()->setDefaultAlignment(Qt::AlignCenter);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int columns = static_cast<int>(body_table_header_list.size());
    for (qsizetype r = 0; r < body_table_matrix.size(); ++r) {
        auto* item = new QTreeWidgetItem(table, body_table_matrix[r].mid(0, columns));
        const QStringList tips = body_table_tooltips.value(r);
        for (int c = 0; c < columns; ++c) {
            item->setTextAlignment(c, Qt::AlignCenter);
            if (c < tips.size() && !tips[c].isEmpty())
                item->setToolTip(c, tips[c]);
        }
    }
    // A header that sizes sections itself keeps a hidden column's width in
    // the layout; the columns are sized below instead.
    table->header()->setStretchLastSection(false);
    for (int c = 0; c < columns; ++c) {
        if (body_table_rows_to_hide.contains(body_table_header_list[c]))
            table->setColumnHidden(c, true);
    }
    // Columns share the width, but none is cut narrower than its texts.
    fitColumnsToContents(table);
    // The table asks for every column side by side, and gets that width
    // before the button lists beside it grow past their least widths; on
    // a window too small even for that it keeps its first column in sight
    // and scrolls sideways to the others.
    const int title = charsWide(panel->findChild<QLabel*>(QStringLiteral("panel_title")), 0);
    static_cast<SizedPanel*>(panel)->setWidths(std::max(widthForColumns(table), title),
                                               std::max(widthForColumns(table, 1), title));
    setGrowsFirst(panel);
    connect(table, &QTreeWidget::itemDoubleClicked, this,
            guarded([this] { return QStringLiteral("EDIT ") + body_table_title; },
                    [this, table](QTreeWidgetItem* item, int) {
                        MethodTableDoubleClick(table->indexOfTopLevelItem(item));
                    }));
    body_table_tree = table;
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(table, 1);
}

void Frames::MethodListOfButtons01(const QString& item) {
    std::cout << "MethodListOfButtons01 " << item.toStdString() << std::endl;
}
void Frames::MethodListOfButtons02(const QString& item) {
    std::cout << "MethodListOfButtons02 " << item.toStdString() << std::endl;
}
void Frames::MethodListOfButtons02_left() {
    std::cout << "MethodListOfButtons02_left" << std::endl;
}
void Frames::MethodListOfButtons02_right() {
    std::cout << "MethodListOfButtons02_right" << std::endl;
}
void Frames::MethodListOfButtons03(const QString& item) {
    std::cout << "MethodListOfButtons03 " << item.toStdString() << std::endl;
}
void Frames::MethodListOfButtons04(const QString& item) {
    std::cout << "MethodListOfButtons04 " << item.toStdString() << std::endl;
}
void Frames::MethodTableDoubleClick(int row) {
    std::cout << "MethodTableDoubleClick " << row << std::endl;
}

}  // namespace gui
