/*
 * Asks whether to open or discard the work that waits for recovery. An empty name means nothing
 * waits, and then no question appears.
 */
#include "gui/shell/recovery_offer.h"

#include "core/files/recovery.h"
#include "gui/kit/question_popup.h"
#include "gui/shell/master_frame.h"

namespace gui {

void RecoveryOffer::offerIfWaiting() {
    const QString project = core::Recovery::waiting();
    if (project.isEmpty())
        return;
    askQuestion(MasterFrame::root, QStringLiteral("RECOVER UNSAVED WORK OF ") + project,
                {{QStringLiteral("RECOVER"), Qt::Key_R, [] { core::Recovery::open(); }},
                 {QStringLiteral("DISCARD"), Qt::Key_D, [] { core::Recovery::discard(); }}});
}

}  // namespace gui
