#include "gui/kit/command_guard.h"

#include "core/log/frame_logs.h"
#include "core/store/command_error.h"

namespace gui {

namespace {
std::function<void()>& afterCommand() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void setAfterCommand(std::function<void()> hook) {
    afterCommand() = std::move(hook);
}

void runCommand(const std::function<void()>& command) {
    struct After {
        ~After() {
            if (afterCommand()) {
                try {
                    afterCommand()();
                } catch (...) {
                }
            }
        }
    } after;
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

}  // namespace gui
