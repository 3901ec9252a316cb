#include "gui/shell/frame_body.h"

#include "core/files/generator.h"
#include "core/store/database.h"
#include "gui/kit/style.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/navigation_tree.h"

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
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize LogoView::sizeHint() const {
    return picture_.isNull() ? QSize(0, 0) : picture_.size();
}

QSize LogoView::minimumSizeHint() const {
    return {0, 0};
}

void LogoView::setPicture(const QPixmap& picture) {
    picture_ = picture;
    updateGeometry();
    update();
}

QRect LogoView::pictureRect() const {
    if (picture_.isNull())
        return {};
    QSize fitted = picture_.size();
    if (fitted.width() > width() || fitted.height() > height())
        fitted = fitted.scaled(size(), Qt::KeepAspectRatio);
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
    return FrameHeader::MethodGetHeaderConfig().contains(path) ||
           FrameNavigationTree::MethodGetNavigationConfig().contains(path);
}

}  // namespace

void FrameBody::followStore() {
    if (SHOWN_PATH.isEmpty())
        return;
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
    SHOWN_PATH.clear();
    if (!parent_frame)
        return;
    clearChildren(parent_frame);
    auto* layout = new QVBoxLayout(parent_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Three bands; the middle one holds three more, the logo in the centre.
    // The empty bands share the free height, so the logo shows at its own
    // size, centred, and smaller only where the area is smaller.
    layout->addWidget(new QWidget(parent_frame), 1);
    auto* middle = new QWidget(parent_frame);
    auto* inner = new QVBoxLayout(middle);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(new QWidget(middle), 1);
    auto* logo = new LogoView(middle);
    logo->setObjectName(QStringLiteral("idle_logo"));
    const QString file = core::Generator::getPathString({core::Database::FOLDER_CONFIGURATION}) +
                         QStringLiteral("LOGO_HALVERD.png");
    QPixmap picture;
    if (picture.load(file))
        logo->setPicture(picture);
    inner->addWidget(logo);
    inner->addWidget(new QWidget(middle), 1);
    layout->addWidget(middle);
    layout->addWidget(new QWidget(parent_frame), 1);
}

Frames* FrameBody::shownPage() {
    return SHOWN_PATH.isEmpty() ? nullptr : Frames::getFrame(SHOWN_PATH.front());
}

void FrameBody::whenPageLeft(const std::function<void()>& then,
                             const std::function<void()>& onCancel) {
    if (Frames* page = shownPage())
        page->whenEditSettled(then, onCancel);
    else
        then();
}

void FrameBody::openPage(const PagePath& path) {
    whenPageLeft([path] { UpdateFrameWithScript(path); });
}

void FrameBody::UpdateFrameWithScript(const PagePath& path) {
    if (path.isEmpty() || !parent_frame)
        return;
    Frames* page = Frames::getFrame(path.front());
    if (!page)
        return;
    SHOWN_PATH = path;
    page->UpdateParentFrame(parent_frame);
    page->UpdateSettings(path);
    page->UpdateMatrix();
    page->UpdateFrame();
}

}  // namespace gui
