#include "shell/frame_body.h"

#include "database/database.h"
#include "database/generator.h"
#include "pages/framework/widgets/style.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace gui {

QPointer<QWidget> FrameBody::parent_frame;

void FrameBody::create(QWidget* parent) {
    parent_frame = parent;
    UpdateFrame();
}

void FrameBody::UpdateFrame() {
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
    auto* logo = new QLabel(middle);
    logo->setObjectName(QStringLiteral("idle_logo"));
    logo->setAlignment(Qt::AlignCenter);
    const QString file = core::Generator::getPathString({core::Database::FOLDER_CONFIGURATION}) +
                         QStringLiteral("LOGO_HALVERD.png");
    QPixmap picture;
    if (picture.load(file)) {
        logo->setPixmap(picture);
        logo->setScaledContents(true);
    }
    inner->addWidget(logo, 1);
    inner->addWidget(new QWidget(middle), 1);
    layout->addWidget(middle, 1);
    layout->addWidget(new QWidget(parent_frame), 1);
}

void FrameBody::UpdateFrameWithScript(const PagePath& path) {
    if (path.isEmpty() || !parent_frame)
        return;
    Frames* page = Frames::getFrame(path.front());
    if (!page)
        return;
    page->UpdateParentFrame(parent_frame);
    page->UpdateSettings(path);
    page->UpdateMatrix();
    page->UpdateFrame();
}

}  // namespace gui
