#include "gui/shell/undo_entries.h"

#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/store/record_kinds.h"
#include "core/store/undo_history.h"
#include "gui/kit/command_guard.h"
#include "gui/shell/frame_body.h"
#include "gui/shell/frame_header.h"

namespace gui {

using core::UndoHistory;

QPointer<QMenu> UndoEntries::menu_;
QPointer<QAction> UndoEntries::separator_;
QPointer<QAction> UndoEntries::undo_;
QPointer<QAction> UndoEntries::redo_;

namespace {

// The window follows the store an undo or a redo left: a new look draws
// the whole window again (the page shown with it), otherwise the tree, the
// menus and the page shown are built again from the records.
void follow(const UndoHistory::Result& result, const QString& done, const QString& nothing) {
    using Outcome = UndoHistory::Result::Outcome;
    if (result.outcome == Outcome::Nothing) {
        core::FrameLogs::DisplayLog(nothing);
        return;
    }
    auto& notifier = core::Notifier::instance();
    if (result.kinds.contains(core::records::FRAME_COLORS)) {
        notifier.restyleWindow();
    } else {
        notifier.rebuildTree();
        notifier.rebuildMenu();
        notifier.followStore();
    }
    core::FrameLogs::DisplayLog(
        result.outcome == Outcome::Done
            ? done + result.name
            : QStringLiteral("THE PROJECT CHANGED OUTSIDE ITS UNDO HISTORY - THE HISTORY IS "
                             "CLEARED"));
}

}  // namespace

void UndoEntries::addTo(QMenu* projectMenu) {
    menu_ = projectMenu;
    separator_ = nullptr;
    undo_ = nullptr;
    redo_ = nullptr;
    refresh();
}

void UndoEntries::refresh() {
    if (!menu_)
        return;
    const QString undoName = UndoHistory::undoName();
    const QString redoName = UndoHistory::redoName();
    const bool shown = !undoName.isEmpty() || !redoName.isEmpty();
    if (shown && !undo_) {
        separator_ = menu_->addSeparator();
        undo_ = menu_->addAction(QString());
        undo_->setShortcut(QKeySequence::Undo);
        QObject::connect(undo_, &QAction::triggered, menu_,
                         [] { startCommand(&UndoEntries::undo); });
        redo_ = menu_->addAction(QString());
        redo_->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
        QObject::connect(redo_, &QAction::triggered, menu_,
                         [] { startCommand(&UndoEntries::redo); });
    } else if (!shown && undo_) {
        delete separator_.data();
        delete undo_.data();
        delete redo_.data();
        return;
    }
    if (!undo_)
        return;
    const auto label = [](const QString& verb, const QString& step) {
        return FrameHeader::padded(step.isEmpty() ? verb : verb + u' ' + step);
    };
    undo_->setText(label(QStringLiteral("UNDO"), undoName));
    undo_->setEnabled(!undoName.isEmpty());
    redo_->setText(label(QStringLiteral("REDO"), redoName));
    redo_->setEnabled(!redoName.isEmpty());
}

void UndoEntries::undo() {
    // Typed text that the page shown holds is saved or dropped first.
    FrameBody::whenPageLeft([] {
        // A text saved just now is a step of its own.
        endStepHere();
        follow(UndoHistory::undo(), QStringLiteral("UNDONE: "), QStringLiteral("NOTHING TO UNDO"));
    });
}

void UndoEntries::redo() {
    FrameBody::whenPageLeft([] {
        endStepHere();
        follow(UndoHistory::redo(), QStringLiteral("REDONE: "), QStringLiteral("NOTHING TO REDO"));
    });
}

}  // namespace gui
