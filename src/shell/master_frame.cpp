/*
 * Builds the main window: menu bar, navigation tree on the left, page area on the right and a
 * status line below it. The constructor creates the pages first, then connects the core's notifier
 * to the status line, tree, menu and idle view, and lets UpdateSettings lay out the areas.
 * UpdateSettings can run again to rebuild them, and the static root and logs_label pointers then
 * lead to the current window and label.
 */
#include "shell/master_frame.h"

#include "database/database.h"
#include "database/generator.h"
#include "pages/framework/notifier.h"
#include "pages/framework/style.h"
#include "pages/framework/system_config.h"
#include "shell/frame_body.h"
#include "shell/frame_header.h"
#include "shell/navigation_tree.h"
#include "shell/pages.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <iostream>

namespace gui {

using V = core::FrameVisualization;

QPointer<MasterFrame> MasterFrame::root;
QPointer<QLabel> MasterFrame::logs_label;

MasterFrame::MasterFrame(QWidget* parent) : QMainWindow(parent) {
    // UpdateSettings works through root and does nothing while it is null, so it is set first.
    root = this;
    // The tree collects its entries from the registered pages, so they must exist before
    // UpdateSettings builds it.
    pages_ = createPages();
    V::UpdateConstants();
    setWindowTitle(core::Database::windowTitle());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        const int w = static_cast<int>(0.9 * s.width());
        const int h = static_cast<int>(0.8 * s.height());
        // On a 1920 x 1080 screen this gives 1728 x 864 at (96, 58): centred, then moved up by 50.
        setGeometry((s.width() - w) / 2, (s.height() - h) / 2 - 50, w, h);
    }
    auto& notifier = core::Notifier::instance();
    // The notifier is static and outlives the window; with this as context the connections end
    // when the window is destroyed. The label is checked because a message may come before it is
    // built.
    connect(&notifier, &core::Notifier::statusMessage, this, [](const QString& text) {
        if (logs_label)
            logs_label->setText(text);
    });
    connect(&notifier, &core::Notifier::treeRebuildRequested, this,
            [] { FrameNavigationTree::UpdateFrame(); });
    connect(&notifier, &core::Notifier::menuRebuildRequested, this,
            [] { FrameHeader::UpdateFrame(); });
    connect(&notifier, &core::Notifier::idleViewRequested, this, [] { FrameBody::UpdateFrame(); });
    UpdateSettings();
    SystemConfig::ConfigureIcons();
    // Comes after UpdateSettings, which has just made a new, blank label.
    if (logs_label)
        logs_label->setText(QStringLiteral("CORVANE READY - PROJECT > PROJECT OPEN TO START"));
    tryEditIcon(this);
}

MasterFrame::~MasterFrame() {
    // The pages go with the window; the registry must not keep them.
    pages_.clear();
}

void MasterFrame::UpdateSettings() {
    if (!root)
        return;
    // Read again before any widget is made, since the colours and fonts below are taken from these
    // values.
    V::UpdateConstants();
    FrameHeader::create(root);

    auto* panes = new QSplitter(Qt::Horizontal, root);
    panes->setObjectName(QStringLiteral("main_panes"));
    panes->setHandleWidth(10);
    applyBackground(panes, V::BgColorTypeA);
    auto* treePane = new QFrame(panes);
    treePane->setObjectName(QStringLiteral("tree_pane"));
    applyBackground(treePane, V::BgColorTypeC);

    auto* right = new QSplitter(Qt::Vertical, panes);
    right->setHandleWidth(10);
    applyBackground(right, V::BgColorTypeC);
    auto* holder = new QFrame(right);
    applyBackground(holder, V::BgColorTypeA);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* pageArea = new QFrame(holder);
    pageArea->setObjectName(QStringLiteral("page_area"));
    applyBackground(pageArea, V::BgColorTypeC);
    auto* footer = new QFrame(holder);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(50);
    applyBackground(footer, V::BgColorTypeB);
    stack->addWidget(pageArea, 1);
    stack->addWidget(footer);
    // The 390 is the tree's 380 plus the handle's 10: a width of 1728 leaves 1338 for the right
    // side. The lower bound of 1 keeps a narrow window from giving a zero or negative size.
    panes->setSizes({380, std::max(1, root->width() - 390)});
    // Extra width goes to the right side when the window grows; the tree keeps its own.
    panes->setStretchFactor(1, 1);

    root->setCentralWidget(panes);  // deletes the previous areas
    // Each create call stores its new pane as parent_frame and draws into it at once, so later
    // rebuilds reach these panes and not the replaced ones.
    FrameNavigationTree::create(treePane);
    FrameBody::create(pageArea);

    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    // Until this line logs_label still leads to the earlier label, or to none on the first run, so
    // messages sent while the panes are built do not show in the new one.
    logs_label = new QLabel(footer);
    logs_label->setObjectName(QStringLiteral("status_line"));
    applyStyle(logs_label, V::BgColorTypeC, V::BgColorTypeD, V::FontTypeCC);
    footerLayout->addWidget(logs_label);
    footerLayout->addStretch(1);
}

void MasterFrame::tryEditIcon(QWidget* window) {
    const QString file = core::Generator::getPathString({core::Database::FOLDER_CONFIGURATION}) +
                         QStringLiteral("ICO_HALVERD.ico");
    QIcon icon(file);
    // A QIcon made from a file name may be non-null although the file is absent or unreadable, so
    // the file and at least one decoded size are asked for as well.
    if (QFile::exists(file) && !icon.isNull() && !icon.availableSizes().isEmpty()) {
        window->setWindowIcon(icon);
        return;
    }
    // The carried icon: 16 x 16, drawn here.
    QPixmap carried(16, 16);
    carried.fill(Qt::transparent);
    QPainter painter(&carried);
    painter.setBrush(QColor(0x59, 0x59, 0x59));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 1, 14, 14, 3, 3);
    painter.setPen(Qt::white);
    painter.drawText(carried.rect(), Qt::AlignCenter, QStringLiteral("C"));
    // Painting has to end before the pixmap is shared with the icons.
    painter.end();
    // The drawn icon also becomes the default for the program's other windows, whereas an icon
    // from the file is set on this window alone.
    QGuiApplication::setWindowIcon(QIcon(carried));
    window->setWindowIcon(QIcon(carried));
    std::cout << "UNABLE TO LOAD ICON" << std::endl;
}

}  // namespace gui
