#include "gui/shell/recovery_offer.h"

#include "core/files/recovery.h"
#include "core/model/style_slots.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/style.h"
#include "gui/shell/master_frame.h"
#include "gui/shell/popups.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace gui {

using V = core::FrameVisualization;

void RecoveryOffer::offerIfWaiting() {
    const QString project = core::Recovery::waiting();
    if (project.isEmpty())
        return;
    auto* window = new QWidget(MasterFrame::root, Qt::Dialog);
    window->setObjectName(QStringLiteral("recovery_offer"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("RECOVER PROJECT"));
    Popups::centre(window, 500, 200);
    window->setFixedSize(500, 200);
    applyBackground(window, V::BgColorTypeC);
    auto* layout = new QVBoxLayout(window);
    auto* text = new QLabel(QStringLiteral("UNSAVED WORK OF ") + project +
                                QStringLiteral(" WAS KEPT WHEN CORVANE HAD TO END"),
                            window);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    applyReadableStyle(text, V::BgColorTypeC, V::FontTypeC);
    layout->addWidget(text, 1);
    const auto addButton = [&](const QString& caption, const QString& name,
                               std::function<void()> act) {
        auto* button = new QPushButton(caption, window);
        button->setObjectName(name);
        applyReadableStyle(button, V::BgColorTypeC, V::FontTypeA);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button, 1);
        QObject::connect(button, &QPushButton::clicked, window, [window, act] {
            window->close();
            runCommand(act);
        });
        return button;
    };
    QPushButton* recover = addButton(QStringLiteral("RECOVER"), QStringLiteral("recovery_recover"),
                                     [] { core::Recovery::open(); });
    addButton(QStringLiteral("DISCARD"), QStringLiteral("recovery_discard"),
              [] { core::Recovery::discard(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    window->show();
    window->raise();
    recover->setFocus();
}

}  // namespace gui
