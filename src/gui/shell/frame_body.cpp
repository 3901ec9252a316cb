/*
 * Fills the page area with one page or with the idle view, and controls the change between them.
 * SHOWN_PATH is the shared state: empty means the idle view, otherwise its first element names the
 * page. A page chosen by the user comes through openPage or openLinked, where whenPageLeft settles
 * typed text before UpdateFrameWithScript replaces the page. followStore redraws or replaces it
 * without going through whenPageLeft. LogoView paints the idle picture itself, so its size hints
 * and pictureRect decide how much room it gets.
 */
#include "gui/shell/frame_body.h"

#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/log/frame_logs.h"
#include "core/store/database.h"
#include "core/store/levels.h"
#include "gui/kit/style.h"
#include "gui/shell/first_start.h"
#include "gui/shell/frame_header.h"
#include "gui/shell/navigation_tree.h"

#include <QDir>
#include <QFrame>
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

// A zero minimum lets the layout make the panel smaller than the picture; pictureRect then scales
// the picture down.
QSize LogoView::minimumSizeHint() const {
    return {0, 0};
}

// The picture determines sizeHint, so the layout is told to ask again; the repaint is requested
// separately because the panel may keep its size.
void LogoView::setPicture(const QPixmap& picture) {
    picture_ = picture;
    updateGeometry();
    update();
}

// A 400x200 picture in a 600x300 panel keeps its size and sits at (100, 50); in a 200x200 panel it
// becomes 200x100 at (0, 50). It is never enlarged.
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

// A lower level number allows more: if the export needs level 2, it passes at 0, 1 and 2 and fails
// at 3. Other pages must appear with their full path in the menus or the tree; a matching first
// element is not enough.
bool offered(const PagePath& path) {
    if (path.value(0) == core::records::PAGE_GENERATORS_EXPORT) {
        // Offered by the PROJECT menu, not by a page menu.
        return core::Database::projectOpen() &&
               core::Database::PASSWORD_ENABLE <= core::levels::GENERATOR_EXPORT;
    }
    return FrameHeader::MethodGetHeaderConfig().contains(path) ||
           FrameNavigationTree::MethodGetNavigationConfig().contains(path);
}

// The idle view of an installation without settings: what they are, where
// they will be kept and how to make them.
QWidget* settingsExplanation(QWidget* parent) {
    using V = core::FrameVisualization;
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("settings_explanation"));
    applyBackground(panel, V::BgColorTypeA);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("NO INSTALLATION SETTINGS YET"), panel);
    applyStyle(heading, V::BgColorTypeA, V::BgColorTypeD, V::FontTypeBB);
    layout->addWidget(heading);
    const QStringList paragraphs{
        QStringLiteral("Every project, engine and generator file is encrypted with the file key "
                       "of the installation; installations that exchange files share one key."),
        QStringLiteral("Each access level, from 0 (everything) to 5 (the least, where the window "
                       "starts), has a user name and an access code, typed in PROJECT > ACCESS "
                       "LEVEL."),
        QStringLiteral("Create them now with PROJECT > INSTALLATION SETTINGS, or later in a "
                       "terminal with corvane-batch config init and config set-code (man "
                       "corvane-batch)."),
        QStringLiteral("They are kept in %1. Projects are kept in the workspace %2, made when "
                       "the first file is written there.")
            .arg(QDir::toNativeSeparators(core::Configuration::path()),
                 core::Generator::workspaceRoot())};
    // As wide as 60 characters of the text's font; each paragraph as high
    // as its lines at that width, so that none is cut.
    const int textWidth = zeroWidths(slotFont(V::FontTypeC), 60);
    heading->setFixedWidth(textWidth);
    for (const QString& text : paragraphs) {
        auto* label = new QLabel(text, panel);
        applyReadableStyle(label, V::BgColorTypeA, V::FontTypeC);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFixedWidth(textWidth);
        // Text, font and word wrap have to be set before this, since the height for a width
        // depends on all three.
        label->setFixedHeight(label->heightForWidth(textWidth));
        layout->addWidget(label);
    }
    // The 48 is the left and right margin of 24 each, which leaves the labels exactly textWidth.
    panel->setFixedWidth(textWidth + 48);
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return panel;
}

}  // namespace

void FrameBody::followStore() {
    if (SHOWN_PATH.isEmpty())
        return;
    // The path is passed as a copy because UpdateFrameWithScript takes a reference and assigns
    // SHOWN_PATH itself.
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
    // The old content goes first: a widget holds one layout at a time, and a second one made for
    // it would not be installed.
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
    if (FirstStart::settingsMissing())
        inner->addWidget(settingsExplanation(middle), 0, Qt::AlignHCenter);
    auto* logo = new LogoView(middle);
    logo->setObjectName(QStringLiteral("idle_logo"));
    const QString file = core::Generator::workspacePath({core::Database::FOLDER_CONFIGURATION}) +
                         QStringLiteral("LOGO_HALVERD.png");
    // When the file cannot be loaded the logo keeps its null picture, which asks for no room and
    // paints nothing; the rest of the idle view still appears.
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

// The level is tested before whenPageLeft, so a refused link asks nothing about typed text and
// leaves the shown page alone.
void FrameBody::openLinked(const PagePath& path, const std::function<void(Frames*)>& then) {
    if (!offered(path)) {
        core::FrameLogs::DisplayLog(path.join(QStringLiteral(" > ")) +
                                    QStringLiteral(" IS NOT OFFERED AT THIS ACCESS LEVEL"));
        return;
    }
    whenPageLeft([path, then] {
        // An unknown page ID makes this call return without touching SHOWN_PATH, so the path is
        // compared before `then` is given the page.
        UpdateFrameWithScript(path);
        if (then && SHOWN_PATH == path)
            then(shownPage());
    });
}

void FrameBody::UpdateFrameWithScript(const PagePath& path) {
    if (path.isEmpty() || !parent_frame)
        return;
    Frames* page = Frames::getFrame(path.front());
    if (!page)
        return;
    // Set only once the page is known to exist, so a failed request leaves the old page and its
    // path in agreement. The page then receives its parent and path before it draws.
    SHOWN_PATH = path;
    page->UpdateParentFrame(parent_frame);
    page->UpdateSettings(path);
    page->UpdateMatrix();
    page->UpdateFrame();
}

}  // namespace gui
