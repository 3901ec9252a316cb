/*
 * Runs work behind a catch-all and brackets commands as undo steps. runCommand counts nesting in
 * depth: the outermost command opens the step, nested ones run inside it, and the end of the
 * outermost closes it and calls the after-command hook. stepName and onlyDerives are shared by
 * that whole nest and decide the name the step is closed with. They are plain globals without a
 * lock, so commands must stay on one thread.
 */
#include "gui/kit/command_guard.h"

#include "core/log/frame_logs.h"
#include "core/store/command_error.h"
#include "core/store/undo_history.h"
#include "gui/kit/background_run.h"

#include <QEvent>

namespace gui {

namespace {
std::function<void()>& afterCommand() {
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& afterEdit() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void setAfterCommand(std::function<void()> hook) {
    afterCommand() = std::move(hook);
}

namespace {

int depth = 0;
// The step of the outermost command that runs.
QString stepName;
bool onlyDerives = false;

void guard(const std::function<void()>& command) {
    try {
        command();
    } catch (const core::CommandError& e) {
        if (!e.silent())
            core::FrameLogs::DisplayLog(e.message());
    } catch (const std::exception& e) {
        core::FrameLogs::AddLogError(e);
        core::FrameLogs::DisplayLog(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        core::FrameLogs::DisplayLog(QStringLiteral("ERROR: the command failed"));
    }
}

}  // namespace

void runCommand(const std::function<void()>& command) {
    runCommand(QString(), command);
}

void runCommand(const QString& step, const std::function<void()>& command) {
    // Tested before After exists, so a refused command leaves depth, the undo history and the hook
    // untouched.
    if (runInProgress()) {
        core::FrameLogs::DisplayLog(
            QStringLiteral("A RUN IS IN PROGRESS - WAIT FOR IT OR CANCEL IT"));
        return;
    }
    struct After {
        explicit After(const QString& step) {
            if (depth++ == 0) {
                // What changed between commands is no part of this one.
                core::UndoHistory::beginCommand();
                stepName = step;
                onlyDerives = false;
            } else if (stepName.isEmpty()) {
                // A nested name counts only while none is set: SAVE inside an unnamed command
                // names the step SAVE, while DELETE inside SAVE leaves it SAVE.
                stepName = step;
            }
        }
        ~After() {
            if (--depth != 0)
                return;
            // An exception leaving a destructor would end the program, so both calls here swallow
            // theirs.
            try {
                core::UndoHistory::endCommand(onlyDerives ? QString() : stepName);
            } catch (...) {
            }
            stepName.clear();
            // depth is already 0, so a hook that called runCommand would start a new outermost
            // command and be called again at its end.
            if (afterCommand()) {
                try {
                    afterCommand()();
                } catch (...) {
                }
            }
        }
    } after(step);
    guard(command);
}

void startCommand(const std::function<void()>& command) {
    startCommand(QString(), command);
}

void startCommand(const QString& step, const std::function<void()>& command) {
    // Cleared before runCommand, so that a refusal or failure message written there stays visible.
    if (depth == 0)
        core::FrameLogs::DisplayLog(QString());
    runCommand(step, command);
}

void nameCommand(const QString& step) {
    if (depth > 0)
        stepName = step;
}

QString commandName() {
    return depth > 0 ? stepName : QString();
}

void commandOnlyDerives() {
    if (depth > 0)
        onlyDerives = true;
}

void endStepHere() {
    if (depth == 0)
        return;
    core::UndoHistory::endCommand(onlyDerives ? QString() : stepName);
    // depth is unchanged, so ~After still calls endCommand, with an empty name unless one was set
    // since.
    stepName.clear();
}

void setAfterEdit(std::function<void()> hook) {
    afterEdit() = std::move(hook);
}

void noteEdit() {
    if (afterEdit())
        afterEdit()();
}

void runGuarded(const std::function<void()>& work) {
    guard(work);
}

void runForEvent(const QEvent* event, const std::function<void()>& handle) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            runCommand(handle);
            break;
        default:
            runGuarded(handle);
    }
}

}  // namespace gui
