#include "gui/shell/master_frame.h"

#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/store/database.h"
#include "core/store/undo_history.h"
#include "gui/kit/background_run.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/keyboard.h"
#include "gui/kit/page_links.h"
#include "gui/kit/question_popup.h"
#include "gui/kit/style.h"
#include "gui/shell/first_start.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/navigation_tree.h"
#include "gui/shell/pages.h"
#include "gui/shell/popups.h"
#include "gui/shell/shared_project.h"
#include "gui/shell/status_line.h"
#include "gui/shell/system_config.h"
#include "gui/shell/undo_entries.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <iostream>

namespace gui {

using V = core::FrameVisualization;

QPointer<MasterFrame> MasterFrame::root;
QPointer<QLabel> MasterFrame::logs_label;

bool MasterFrame::weClosing = false;
bool MasterFrame::storeUnsaved_ = false;
bool MasterFrame::closeAnswered_ = false;

namespace {

bool pageEditPending() {
    const Frames* page = FrameBody::shownPage();
    return page && !page->unsavedEditName().isEmpty();
}


}  // namespace

void MasterFrame::UpdateTitle() {
    storeUnsaved_ = core::Database::hasUnsavedChanges();
    showTitle();
}

void MasterFrame::showTitle() {
    if (root) {
        root->setWindowTitle(core::Database::windowTitle() + (storeUnsaved_ || pageEditPending()
                                                                  ? QStringLiteral(" *")
                                                                  : QString()));
    }
}

void MasterFrame::whenWorkSetAside(const QString& question, const std::function<void()>& then,
                                   const std::function<void()>& onCancel) {
    FrameBody::whenPageLeft(
        [question, then, onCancel] {
            if (!core::Database::hasUnsavedChanges()) {
                then();
                return;
            }
            const QWidget* asked = askQuestion(root, question,
                                               {{QStringLiteral("YES"), Qt::Key_Y,
                                                 [then, onCancel] {
                                                     // A save that fails or is
                                                     // cancelled sets nothing aside.
                                                     SharedProject::save(then, onCancel);
                                                 }},
                                                {QStringLiteral("NO"), Qt::Key_N, then}},
                                               onCancel);
            if (!asked && onCancel)
                onCancel();
        },
        onCancel);
}

void MasterFrame::closeEvent(QCloseEvent* event) {
    if (closeAnswered_) {
        SharedProject::letGo();
        event->accept();
        return;
    }
    event->ignore();
    if (weClosing)
        return;
    // Nothing is asked without a project, or when nothing would be lost.
    if (!core::Database::projectOpen() ||
        (!core::Database::hasUnsavedChanges() && !pageEditPending())) {
        SharedProject::letGo();
        event->accept();
        return;
    }
    if (QWidget* other = openQuestion()) {
        // Another question waits for an answer: that one first.
        other->raise();
        other->activateWindow();
        return;
    }
    if (Popups::FRAME_CHANGE_USER_ROOT)
        Popups::FRAME_CHANGE_USER_ROOT->close();
    weClosing = true;
    runCommand([] {
        whenWorkSetAside(
            QStringLiteral("SAVE BEFORE CLOSING"),
            [] {
                weClosing = false;
                closeAnswered_ = true;
                if (root)
                    root->close();
            },
            [] { weClosing = false; });
    });
}

MasterFrame::MasterFrame(QWidget* parent) : QMainWindow(parent) {
    root = this;
    pages_ = createPages();
    V::UpdateConstants();
    setWindowTitle(core::Database::windowTitle());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        const int w = static_cast<int>(0.9 * s.width());
        const int h = static_cast<int>(0.8 * s.height());
        setGeometry((s.width() - w) / 2, (s.height() - h) / 2 - 50, w, h);
    }
    auto& notifier = core::Notifier::instance();
    connect(&notifier, &core::Notifier::statusMessage, this, [](const QString& text) {
        if (logs_label)
            logs_label->setText(text);
    });
    connect(&notifier, &core::Notifier::treeRebuildRequested, this,
            [] { FrameNavigationTree::UpdateFrame(); });
    connect(&notifier, &core::Notifier::menuRebuildRequested, this,
            [] { FrameHeader::UpdateFrame(); });
    connect(&notifier, &core::Notifier::idleViewRequested, this, [] { FrameBody::UpdateFrame(); });
    connect(&notifier, &core::Notifier::followStoreRequested, this,
            [] { runCommand([] { FrameBody::followStore(); }); });
    // The page that changed the style is shown again, drawn in it.
    connect(&notifier, &core::Notifier::restyleRequested, this, [] {
        const PagePath shown = FrameBody::SHOWN_PATH;
        UpdateSettings();
        FrameBody::UpdateFrameWithScript(shown);
    });
    installDesktopKeys();
    // Every change made from here on is a step of the undo history.
    core::UndoHistory::enable(true);
    // After every command the controls are in reading order again: a
    // command may have rebuilt any panel.
    setAfterCommand([] {
        core::FrameLogs::clearStatusNotes();
        UpdateTitle();
        UndoEntries::refresh();
        if (const int dropped = core::UndoHistory::takeDropped(); dropped > 0 && logs_label) {
            // Said under what the command said.
            const QString note =
                QStringLiteral("UNDO HISTORY FULL - THE OLDEST %1 STEPS WERE DROPPED").arg(dropped);
            const QString said = logs_label->text();
            logs_label->setText(said.isEmpty() ? note : said + u'\n' + note);
        }
        if (root)
            orderTabsByReading(root);
    });
    setAfterEdit([] { showTitle(); });
    setPageOpener(&FrameBody::openLinked);
    UpdateSettings();
    SystemConfig::ConfigureIcons();
    if (logs_label) {
        logs_label->setText(
            FirstStart::settingsMissing()
                ? QStringLiteral("CORVANE READY - NO INSTALLATION SETTINGS YET: PROJECT > "
                                 "INSTALLATION SETTINGS")
                : QStringLiteral("CORVANE READY - PROJECT > PROJECT OPEN TO START"));
    }
    tryEditIcon(this);
    orderTabsByReading(this);
}

MasterFrame::~MasterFrame() {
    setAfterCommand(nullptr);
    core::UndoHistory::enable(false);
    setAfterEdit(nullptr);
    setPageOpener(nullptr);
    weClosing = false;
    closeAnswered_ = false;
    // The pages go with the window; the registry must not keep them.
    pages_.clear();
}

void MasterFrame::UpdateSettings() {
    if (!root)
        return;
    V::UpdateConstants();
    applyApplicationLook();
    FrameHeader::create(root);

    // Both paned windows have a border of 10 pixels in their own colour.
    auto* panes = new QSplitter(Qt::Horizontal, root);
    panes->setObjectName(QStringLiteral("main_panes"));
    panes->setHandleWidth(10);
    panes->setContentsMargins(10, 10, 10, 10);
    panes->setChildrenCollapsible(false);
    applyBackground(panes, V::BgColorTypeA);
    auto* treePane = new QFrame(panes);
    treePane->setObjectName(QStringLiteral("tree_pane"));
    applyBackground(treePane, V::BgColorTypeC);

    auto* right = new QSplitter(Qt::Vertical, panes);
    right->setObjectName(QStringLiteral("page_panes"));
    right->setHandleWidth(10);
    right->setContentsMargins(10, 10, 10, 10);
    // What a page needs does not move the sash: the tree keeps the width it
    // was given (or dragged to) on every page.
    right->setMinimumWidth(200);
    applyBackground(right, V::BgColorTypeC);
    auto* holder = new QFrame(right);
    applyBackground(holder, V::BgColorTypeA);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // A page wider or taller than the area scrolls rather than being
    // squeezed: no panel is ever drawn narrower than it needs.
    auto* pageScroll = new QScrollArea(holder);
    pageScroll->setObjectName(QStringLiteral("page_scroll"));
    pageScroll->setWidgetResizable(true);
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->setFocusPolicy(Qt::NoFocus);
    applyBackground(pageScroll, V::BgColorTypeC);
    auto* pageArea = new QFrame;
    pageArea->setObjectName(QStringLiteral("page_area"));
    pageArea->setProperty("tabScope", true);
    applyBackground(pageArea, V::BgColorTypeC);
    pageScroll->setWidget(pageArea);
    auto* footer = new QFrame(holder);
    footer->setObjectName(QStringLiteral("footer"));
    // 50 pixels, more only for a message of more lines than that holds.
    footer->setMinimumHeight(StatusLine::kLeastHeight);
    applyBackground(footer, V::BgColorTypeB);
    stack->addWidget(pageScroll, 1);
    stack->addWidget(footer);
    treePane->setMinimumWidth(100);
    panes->setSizes({380, std::max(1, root->width() - 400)});
    panes->setStretchFactor(0, 0);
    panes->setStretchFactor(1, 1);

    root->setCentralWidget(panes);  // deletes the previous areas
    FrameNavigationTree::create(treePane);
    FrameBody::create(pageArea);

    // The status line runs along the top of the footer; the footer's own
    // colour shows below it.
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    logs_label = new StatusLine(footer);
    logs_label->setObjectName(QStringLiteral("status_line"));
    applyReadableStyle(logs_label, V::BgColorTypeC, V::FontTypeCC);
    footerLayout->addWidget(logs_label);
    footerLayout->addStretch(1);
    setRunStripHost(footer);
}

void MasterFrame::applyApplicationLook() {
    // What the window does not draw itself (context menus, the file dialog,
    // tooltips, menus) takes slot C's font and the window's scroll bars and
    // menu colours: one font beside the pages' own.
    QApplication::setFont(slotFont(V::FontTypeC));
    qApp->setStyleSheet(
        commonStyleRules() +
        QStringLiteral(" QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
                       " QMenu::item { padding: 4px 24px 4px 12px; }"
                       " QMenu::item:selected { background-color: %3; color: %4; }"
                       " QMenu::separator { height: 1px; background: %3; margin: 3px 6px; }")
            .arg(cssColour(V::BgColorTypeD), cssColour(readableTextOn(V::BgColorTypeD)),
                 cssColour(V::BgColorTypeB), cssColour(readableTextOn(V::BgColorTypeB))));
}

QByteArray MasterFrame::carriedIcon() {
    // One 16 x 16 image, 8 bits per pixel with a 256-colour palette and a
    // 1-bit mask: 6 + 16 + 40 + 1024 + 256 + 64 = 1406 bytes. A grey square
    // with a light "C".
    QByteArray ico;
    auto u16 = [&ico](int v) { ico.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](int v) {
        u16(v & 0xffff);
        u16((v >> 16) & 0xffff);
    };
    u16(0), u16(1), u16(1);  // icon directory, one image
    ico.append(char(16)).append(char(16)).append(char(0)).append(char(0));
    u16(1), u16(8), u32(40 + 1024 + 256 + 64), u32(22);
    u32(40), u32(16), u32(32), u16(1), u16(8), u32(0), u32(256 + 64), u32(0), u32(0), u32(256),
        u32(0);
    for (int i = 0; i < 256; ++i) {  // palette: B, G, R, reserved
        const char level = char(i);
        ico.append(level).append(level).append(level).append(char(0));
    }
    static const char* const rows[16] = {
        "................", ".##############.", ".##############.", ".####......####.",
        ".###..######.##.", ".##..########.#.", ".##..#########..", ".##..#########..",
        ".##..#########..", ".##..#########..", ".##..########.#.", ".###..######.##.",
        ".####......####.", ".##############.", ".##############.", "................"};
    for (int y = 15; y >= 0; --y) {  // pixels, bottom row first
        for (int x = 0; x < 16; ++x)
            ico.append(char(rows[y][x] == '#' ? 0x59 : 0xe5));
    }
    ico.append(QByteArray(64, '\0'));  // mask: every pixel shown
    return ico;
}

void MasterFrame::tryEditIcon(QWidget* window) {
    // Looked for, not made: starting the window creates no workspace.
    const QString file = core::Generator::workspacePath({core::Database::FOLDER_CONFIGURATION}) +
                         QStringLiteral("ICO_HALVERD.ico");
    QIcon icon(file);
    if (QFile::exists(file) && !icon.isNull() && !icon.availableSizes().isEmpty()) {
        window->setWindowIcon(icon);
        return;
    }
    // The icon the program carries, written to a temporary file and made
    // the default of every window.
    static QTemporaryFile carried(QDir::tempPath() + QStringLiteral("/corvane-XXXXXX.ico"));
    if (!carried.isOpen() && carried.open()) {
        carried.write(carriedIcon());
        carried.flush();
    }
    const QIcon fallback(carried.fileName());
    QGuiApplication::setWindowIcon(fallback);
    window->setWindowIcon(fallback);
    std::cout << "UNABLE TO LOAD ICON" << std::endl;
}

}  // namespace gui
