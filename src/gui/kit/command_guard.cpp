#include "gui/kit/command_guard.h"

#include "core/log/frame_logs.h"
#include "core/store/command_error.h"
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
    if (runInProgress()) {
        core::FrameLogs::DisplayLog(
            QStringLiteral("A RUN IS IN PROGRESS - WAIT FOR IT OR CANCEL IT"));
        return;
    }
    struct After {
        After() { ++depth; }
        ~After() {
            if (--depth == 0 && afterCommand()) {
                try {
                    afterCommand()();
                } catch (...) {
                }
            }
        }
    } after;
    guard(command);
}

void startCommand(const std::function<void()>& command) {
    if (depth == 0)
        core::FrameLogs::DisplayLog(QString());
    runCommand(command);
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
