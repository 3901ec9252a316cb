/*
 * Fills the page area with either the idle view and its logo or one page from the registry.
 * SHOWN_PATH remembers which page is up and is empty for the idle view. followStore uses it to
 * build the same page again, or falls back to the idle view when the menus and the tree no longer
 * offer that path. create must run first, since both views are built inside parent_frame.
 */
#include "shell/frame_body.h"

#include "database/database.h"
#include "database/generator.h"
#include "pages/framework/widgets/style.h"
#include "shell/frame_header.h"
#include "shell/navigation_tree.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace gui {

QPointer<QWidget> FrameBody::parent_frame;
PagePath FrameBody::SHOWN_PATH;

LogoView::LogoView(QWidget* parent) : QLabel(parent) {
    // Every paint covers the whole panel, so no strip of an earlier,
    // larger logo stays behind when the window shrinks.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    // The picture's own size must not influence the layout, so that the stretch factors alone set
    // the bands.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void LogoView::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

QRect LogoView::pictureRect() const {
    if (picture_.isNull())
        return {};
    // The picture is scaled up or down to fit and then centred: 200 x 100 in a 400 x 400 panel
    // becomes 400 x 200 at (0, 100).
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void LogoView::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(pictureRect(), picture_);
}

void LogoView::resizeEvent(QResizeEvent*) {
    update();
}

namespace {

bool offered(const PagePath& path) {
    if (path.value(0) == core::records::PAGE_GENERATORS_EXPORT) {
        // Offered by the PROJECT menu, not by a page menu.
        return core::Database::projectOpen() && core::Database::PASSWORD_ENABLE <= 1;
    }
    // Both lists are built afresh on each call, so the answer follows the current access level and
    // records.
    return FrameHeader::MethodGetHeaderConfig().contains(path) ||
           FrameNavigationTree::MethodGetNavigationConfig().contains(path);
}

}  // namespace

void FrameBody::followStore() {
    if (SHOWN_PATH.isEmpty())
        return;
    // A copy is passed because the callee assigns SHOWN_PATH and UpdateFrame clears it; a
    // reference to it could change while the page is being built.
    if (offered(SHOWN_PATH))
        UpdateFrameWithScript(PagePath(SHOWN_PATH));
    else
        UpdateFrame();
}

void FrameBody::create(QWidget* parent) {
    parent_frame = parent;
    UpdateFrame();
}

void FrameBody::UpdateFrame() {
    // Cleared before the parent check, so the path is forgotten even when there is no area to draw
    // in.
    SHOWN_PATH.clear();
    if (!parent_frame)
        return;
    clearChildren(parent_frame);
    auto* layout = new QVBoxLayout(parent_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Three equal bands; the middle one holds three more, the logo in the centre.
    layout->addWidget(new QWidget(parent_frame), 1);
    auto* middle = new QWidget(parent_frame);
    auto* inner = new QVBoxLayout(middle);
    inner->addWidget(new QWidget(middle), 1);
    auto* logo = new LogoView(middle);
    logo->setObjectName(QStringLiteral("idle_logo"));
    const QString file = core::Generator::getPathString({core::Database::FOLDER_CONFIGURATION}) +
                         QStringLiteral("LOGO_HALVERD.png");
    QPixmap picture;
    // If the file can't be loaded the logo stays without a picture and paints only its background.
    if (picture.load(file))
        logo->setPicture(picture);
    inner->addWidget(logo, 1);
    inner->addWidget(new QWidget(middle), 1);
    layout->addWidget(middle, 1);
    layout->addWidget(new QWidget(parent_frame), 1);
}

void FrameBody::UpdateFrameWithScript(const PagePath& path) {
    if (path.isEmpty() || !parent_frame)
        return;
    // An unknown ID returns before anything is touched, so the current view and SHOWN_PATH stay as
    // they are.
    Frames* page = Frames::getFrame(path.front());
    if (!page)
        return;
    // Set before the hooks run: if one of them switches to the idle view or another page, that
    // later choice stands.
    SHOWN_PATH = path;
    page->UpdateParentFrame(parent_frame);
    // The path goes in first, so that the matrix and then the widgets can be built from the
    // settings it selects.
    page->UpdateSettings(path);
    page->UpdateMatrix();
    page->UpdateFrame();
}

}  // namespace gui
