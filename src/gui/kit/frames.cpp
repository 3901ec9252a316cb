/*
 * Builds the shell of a page: a header row, a body row, a panel for typing names and a filler, and
 * also keeps the page registry and asks before typed text is lost. UpdateParentFrame comes first,
 * since it sets the parent and empties the widget handles; AddHeaderFrame and AddBodyFrame then
 * make the two rows, and the builders that fill a row return without effect while it is absent.
 * The handles are the shared state: they tell a builder whether to create, refill or leave a
 * widget. Clicks pass through guarded() to virtual handlers, which a page overrides to do its
 * work.
 */
#include "gui/kit/frames.h"

#include "gui/kit/body_row.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace gui {

// The QPointer turns null when the button is destroyed, so a caption asked for after a rebuild of
// the page comes back empty instead of reading freed memory.
std::function<QString()> captionOf(QAbstractButton* button) {
    return [button = QPointer<QAbstractButton>(button)] {
        return button ? button->text().trimmed() : QString();
    };
}

using V = core::FrameVisualization;

// The pointers are not owned: the constructor enters a page and the destructor takes it out, so
// the list holds no page past its life.
QList<Frames*> Frames::list_of_frames;

Frames::Frames(const QString& pageId) {
    id = pageId;
    addFrame(this);
}

// A page whose ID was already taken was never listed; removeAll then finds nothing and the page
// that holds the ID stays.
Frames::~Frames() {
    list_of_frames.removeAll(this);
}

// The first page of an ID wins and a later one is dropped silently. The check reads the page's id,
// so the constructor sets that before it calls this.
void Frames::addFrame(Frames* frame) {
    if (!getFrame(frame->id))
        list_of_frames.push_back(frame);
}

// Compares the ids as they are now, in construction order; an unknown ID gives nullptr, which
// callers must expect.
Frames* Frames::getFrame(const QString& id) {
    for (Frames* f : list_of_frames) {
        if (f->id == id)
            return f;
    }
    return nullptr;
}

namespace {

// Takes off one final line break, not all of them: "a\n\n" becomes "a\n". A tab becomes four
// blanks wherever it stands, without regard to tab stops.
QString asStored(QString text) {
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return text;
}

}  // namespace

QString Frames::logTextAsStored() const {
    return body_log_text_area ? asStored(body_log_text_area->toPlainText()) : QString();
}

// Both texts go through asStored, so a difference that storing would remove does not count as an
// edit: a view built with "a\tb\n" equals a typed "a    b". A view that is not built or is
// read-only is never edited.
bool Frames::logTextEdited() const {
    return body_log_text_area && !body_log_text_area->isReadOnly() &&
           logTextAsStored() != asStored(body_log_text_built);
}

// `then` may run before this returns, when nothing is unsaved, or later from the answer to the
// question. The callbacks are copied into the answers, so whatever they capture must live until
// then.
void Frames::whenEditSettled(const std::function<void()>& then,
                             const std::function<void()>& onCancel) {
    const QString name = unsavedEditName();
    if (name.isEmpty()) {
        then();
        return;
    }
    QWidget* window = parent_frame ? parent_frame->window() : nullptr;
    // Taken now because the SAVE answer renames the running command; the name is put back before
    // `then` runs.
    const QString asker = commandName();
    const QWidget* asked = askQuestion(window, QStringLiteral("SAVE CHANGES TO ") + name,
                                       {{QStringLiteral("SAVE"), Qt::Key_S,
                                         [this, then, onCancel, asker] {
                                             // The save is an undo step of its own; what
                                             // follows is the command that asked.
                                             nameCommand(QStringLiteral("SAVE"));
                                             // A save that fails ends the command as a cancel.
                                             try {
                                                 // If saving throws, `then` does not run, so the
                                                 // typed text is not left behind; the exception goes
                                                 // on to the caller after onCancel.
                                                 saveUnsavedEdit();
                                             } catch (...) {
                                                 if (onCancel)
                                                     onCancel();
                                                 throw;
                                             }
                                             // Closes the save's step before the asking command
                                             // gets its name back; in the other order the save and
                                             // what follows would share one step.
                                             endStepHere();
                                             nameCommand(asker);
                                             then();
                                         }},
                                        {QStringLiteral("DISCARD"), Qt::Key_D,
                                         [this, then] {
                                             // The text view shows the stored text again.
                                             UpdateFrame();
                                             then();
                                         }},
                                        {QStringLiteral("CANCEL"), Qt::Key_C, nullptr}},
                                       onCancel);
    // Another question is open: this one waits for nothing.
    if (!asked && onCancel)
        onCancel();
}

namespace {

// The layout of a page in the body area. The area scrolls a page only when
// it is larger than its panels' least sizes: a header title that wraps
// must not make the area take every panel's preferred height as the page's
// least (that is what a layout's height for a width sums up). The title
// still gets the lines it needs inside the page.
class PageLayout : public QVBoxLayout {
  public:
    using QVBoxLayout::QVBoxLayout;
    bool hasHeightForWidth() const override { return false; }
};

// A field as wide as its width in characters asks where the page has the
// room, narrower (down to `least`) where the window is too small for every
// panel at that width.
template <class Field>
class WidthHinted : public Field {
  public:
    using Field::Field;
    // The least width is capped at the natural one, so the minimum never exceeds the maximum.
    // updateGeometry makes the layout ask for the size hint again.
    void setWidths(int natural, int least) {
        natural_ = natural;
        this->setMinimumWidth(std::min(least, natural));
        this->setMaximumWidth(natural);
        this->updateGeometry();
    }
    QSize sizeHint() const override {
        const QSize hint = Field::sizeHint();
        // Until setWidths has given a width above 0, the field's own hint stands.
        return natural_ > 0 ? QSize(natural_, hint.height()) : hint;
    }

  private:
    int natural_ = 0;
};

// The least share of a requested width a field keeps on a small window.
int leastOf(int natural, int least) {
    // Half the natural width, but not under `least` and never over the natural width: (200, 60)
    // gives 100, (100, 60) gives 60 and (40, 60) gives 40.
    return std::min(natural, std::max(least, natural / 2));
}

}  // namespace

// Starts a new show of the page. Qt accepts one layout per widget, so the old content must be
// cleared before the new layout is set.
void Frames::UpdateParentFrame(QWidget* parent) {
    clearChildren(parent);
    parent_frame = parent;
    auto* layout = new PageLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The builders read these handles as "already built". One left over from the last show would
    // make AddHeaderFrame or AddBodyFrame return without building.
    header_frame = header_title_frame = header_input_frame = header_button_frame =
        header_toggle_frame = nullptr;
    body_frame = body_text_frame = body_empty_frame = nullptr;
    body_list_buttons_01_frame = body_list_buttons_02_frame = body_list_buttons_03_frame = nullptr;
    body_list_buttons_04_frame = body_log_text_frame = body_table_frame = nullptr;
    body_log_text_area = body_log_text_canva = nullptr;
    body_table_tree = nullptr;
    header_input_entry = nullptr;
    body_text_area = nullptr;
}

// Fixes the thickness alone; the surrounding layout stretches the other direction. The caller has
// to add the gap to a layout.
QWidget* Frames::gap(QWidget* parent, bool horizontal) {
    auto* g = new QWidget(parent);
    applyBackground(g, V::BgColorTypeC);
    if (horizontal) {
        g->setFixedWidth(V::SeparationTypeC);
    } else {
        g->setFixedHeight(V::SeparationTypeC);
    }
    return g;
}

// Does nothing on a second call or before UpdateParentFrame. Rows join the page in call order, so
// this goes before AddBodyFrame.
void Frames::AddHeaderFrame() {
    if (header_frame || !parent_frame)
        return;
    header_frame = new QFrame(parent_frame);
    header_frame->setObjectName(QStringLiteral("header_frame"));
    applyBackground(header_frame, V::BgColorTypeC);
    // 50 pixels, more only when the title needs a second line.
    header_frame->setMinimumHeight(50);
    auto* layout = new QHBoxLayout(header_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    parent_frame->layout()->addWidget(header_frame);
}

// Header widgets go left to right in call order; the command button stays
// at the right edge.
static void addToHeader(QWidget* header, QWidget* w, int stretch = 0) {
    // The cast holds because AddHeaderFrame gives the header a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(header->layout());
    int at = layout->count();
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i)->widget() &&
            layout->itemAt(i)->widget()->property("cmdButton").toBool()) {
            // With title, gap and command button at 0, 1 and 2, the button is found at 2 and the
            // new widget goes in at 1, between title and gap.
            at = i - 1;  // before the gap that precedes the button
            break;
        }
    }
    layout->insertWidget(std::max(at, 0), w, stretch);
}

// Also adds the gap under the header, at the current end of the page. Called after AddBodyFrame,
// it would put that gap below the body.
void Frames::AddHeaderLabel() {
    if (header_title_frame || !header_frame)
        return;
    auto* label = new QLabel(header_title, header_frame);
    label->setObjectName(QStringLiteral("header_title"));
    applyStyle(label, V::BgColorTypeA, V::BgColorTypeD, V::FontTypeAA);
    label->setContentsMargins(8, 0, 8, 0);
    // The title takes the width the header's other widgets leave; a title
    // longer than that wraps rather than being cut.
    label->setWordWrap(true);
    header_title_frame = label;
    addToHeader(header_frame, label, 1);
    parent_frame->layout()->addWidget(gap(parent_frame, false));
}

// Appends its gap and then the button directly. addToHeader counts on that pair standing side by
// side when it steps back one place from the button.
void Frames::AddHeaderCmdButton() {
    if (header_button_frame || !header_frame)
        return;
    auto* button = new QPushButton(header_button_title, header_frame);
    button->setObjectName(QStringLiteral("header_button"));
    button->setProperty("cmdButton", true);
    // The page's work ends with it: the keyboard reaches it last.
    button->setProperty("tabLast", true);
    applyReadableStyle(button, V::BgColorTypeB, V::FontTypeBB);
    // Asked for 0 characters, charsWide gives the room the caption itself needs.
    button->setMinimumWidth(charsWide(button, 0));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // With the page as context object, Qt drops the connection when the page is destroyed, so the
    // captured `this` is not used after that.
    connect(button, &QPushButton::clicked, this,
            guarded(captionOf(button), [this] { MethodCommandButton(); }));
    auto* layout = static_cast<QHBoxLayout*>(header_frame->layout());
    layout->addWidget(gap(header_frame, true));
    layout->addWidget(button);
    header_button_frame = button;
}

// A second call on the same show changes the caption and width in place, so a page can flip the
// toggle without rebuilding its header.
void Frames::AddHeaderCmdToggle(int width_button) {
    if (header_toggle_frame) {
        auto* button = static_cast<QPushButton*>(header_toggle_frame.data());
        button->setText(header_toggle_title);
        button->setFixedWidth(charsWide(button, width_button));
        return;
    }
    if (!header_frame)
        return;
    auto* button = new QPushButton(header_toggle_title, header_frame);
    button->setObjectName(QStringLiteral("header_toggle"));
    applyReadableStyle(button, V::BgColorTypeB, V::FontTypeBB);
    button->setFixedWidth(charsWide(button, width_button));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(button, &QPushButton::clicked, this,
            guarded(captionOf(button), [this] { MethodCommandToggle(); }));
    // Both insertions land before the command button's gap if there is one, so the second ends up
    // to the right of the first: toggle, then its gap.
    addToHeader(header_frame, button);
    addToHeader(header_frame, gap(header_frame, true));
    header_toggle_frame = button;
}

// A second call empties the container and fills it again, which keeps its place among the header's
// widgets and picks up changed settings.
void Frames::AddHeaderTextInput(int width_text, int width_button) {
    if (!header_frame)
        return;
    if (!header_input_frame) {
        header_input_frame = new QWidget(header_frame);
        header_input_frame->setObjectName(QStringLiteral("header_input"));
        auto* layout = new QHBoxLayout(header_input_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        addToHeader(header_frame, header_input_frame);
    } else {
        clearChildren(header_input_frame);
        auto* layout = new QHBoxLayout(header_input_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    auto* layout = static_cast<QHBoxLayout*>(header_input_frame->layout());
    // textChanged does not fire for the text a field is created with. Without this line a click
    // before any typing would hand the handler the text of the previous build.
    header_input_textvar = header_input_default;
    // Stays null when the input is hidden; the button is still built, and header_input_textvar
    // then holds the default.
    header_input_entry = nullptr;
    if (!header_input_hide) {
        auto* entry = new WidthHinted<QLineEdit>(header_input_default, header_input_frame);
        entry->setObjectName(QStringLiteral("header_input_entry"));
        entry->setAlignment(Qt::AlignCenter);
        applyReadableStyle(entry, V::BgColorTypeD, V::FontTypeC);
        const int natural = charsWide(entry, width_text);
        // On a small window the field may shrink to half its width, but not under ten characters
        // unless it asked for fewer.
        entry->setWidths(natural, leastOf(natural, charsWide(entry, 10)));
        entry->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        connect(entry, &QLineEdit::textChanged, this,
                [this](const QString& t) { header_input_textvar = t; });
        layout->addWidget(entry);
        header_input_entry = entry;
    }
    layout->addWidget(gap(header_input_frame, true));
    auto* button = new QPushButton(header_input_textbut, header_input_frame);
    button->setObjectName(QStringLiteral("header_input_button"));
    applyReadableStyle(button, V::BgColorTypeB, V::FontTypeBB);
    button->setFixedWidth(charsWide(button, width_button));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(button, &QPushButton::clicked, this,
            guarded(captionOf(button), [this] { MethodHeaderTextInput(); }));
    layout->addWidget(button);
    layout->addWidget(gap(header_input_frame, true));
}

void Frames::AddBodyFrame() {
    if (body_frame || !parent_frame)
        return;
    body_frame = new QFrame(parent_frame);
    body_frame->setObjectName(QStringLiteral("body_frame"));
    applyBackground(body_frame, V::BgColorTypeC);
    // Other builders cast this layout to QHBoxLayout to insert panels or set stretch, so a
    // replacement has to derive from it.
    auto* layout = new BodyRowLayout(body_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    parent_frame->layout()->addWidget(body_frame);
    // Gives the page's spare height to the body, while the header and gaps keep theirs.
    static_cast<QVBoxLayout*>(parent_frame->layout())->setStretchFactor(body_frame, 1);
    parent_frame->layout()->addWidget(gap(parent_frame, false));
}

// A second call on the same show refills the panel where it stands, so its order in the row is
// kept; text typed into the old field is lost with it.
void Frames::AddInputText(int width) {
    if (!body_frame)
        return;
    if (!body_text_frame) {
        body_text_frame = new QFrame(body_frame);
        body_text_frame->setObjectName(QStringLiteral("body_text_frame"));
        body_frame->layout()->addWidget(body_text_frame);
        body_frame->layout()->addWidget(gap(body_frame, true));
    } else {
        clearChildren(body_text_frame);
    }
    applyBackground(body_text_frame, V::BgColorTypeA);
    auto* layout = new QVBoxLayout(body_text_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(body_text_input_title, body_text_frame);
    applyStyle(title, V::BgColorTypeA, V::BgColorTypeD, V::FontTypeBB);
    title->setAlignment(Qt::AlignCenter);
    auto* button = new QPushButton(body_text_input_button_title, body_text_frame);
    applyReadableStyle(button, V::BgColorTypeB, V::FontTypeCC);
    connect(button, &QPushButton::clicked, this,
            guarded(captionOf(button), [this] { MethodInputText(); }));
    auto* area = new WidthHinted<QPlainTextEdit>(body_text_frame);
    area->setObjectName(QStringLiteral("body_text_area"));
    applyReadableStyle(area, V::BgColorTypeD, V::FontTypeD);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the field, so a tab cannot be typed into a name.
    area->setTabChangesFocus(true);
    // Names are typed first, then added: the keyboard goes from the field
    // to its button.
    button->setProperty("tabAfter", QVariant::fromValue<QObject*>(area));
    // The panel is as wide as the field, or as its title and button need.
    const int bar = area->verticalScrollBar()->sizeHint().width();
    // The scroll bar is always shown, so its width is added to that of the text. With text 200,
    // bar 15 and captions 120, the panel is 215 wide; half of that is 107, so the captions set the
    // least width at 120.
    const int captions = std::max(charsWide(title, 0), charsWide(button, 0));
    const int panelWidth = std::max(charsWide(area, width) + bar, captions);
    area->setWidths(panelWidth, std::max(leastOf(panelWidth, charsWide(area, 12) + bar), captions));
    layout->addWidget(title);
    layout->addWidget(button);
    layout->addWidget(area, 1);
    body_text_area = area;
}

// Takes the width the other panels leave. A second call empties it but keeps it in the row.
void Frames::AddEmptyFrame() {
    if (!body_frame)
        return;
    if (body_empty_frame) {
        clearChildren(body_empty_frame);
        return;
    }
    body_empty_frame = new QFrame(body_frame);
    // Lists look for this property and insert themselves before the first panel that has it, so
    // they stay left of the filler even when built later.
    body_empty_frame->setProperty("fills", true);
    body_empty_frame->setObjectName(QStringLiteral("body_empty_frame"));
    applyBackground(body_empty_frame, V::BgColorTypeA);
    static_cast<QHBoxLayout*>(body_frame->layout())->addWidget(body_empty_frame, 1);
}

// The default handlers print their own name, so a button whose handler a page has not overridden
// leaves a trace on standard output and changes nothing.
void Frames::MethodCommandButton() {
    std::cout << "MethodCommandButton" << std::endl;
}
void Frames::MethodCommandToggle() {
    std::cout << "MethodCommandToggle" << std::endl;
}
void Frames::MethodHeaderTextInput() {
    std::cout << "MethodHeaderTextInput" << std::endl;
}
void Frames::MethodInputText() {
    std::cout << "MethodInputText" << std::endl;
}

}  // namespace gui
