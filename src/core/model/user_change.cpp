// The change of access level by access code, and the clean-ups that follow.
#include "core/model/user_change.h"
#include "core/files/configuration.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/database_config.h"
#include "core/store/database.h"
#include "core/store/undo_history.h"

#include <mutex>

namespace core {

namespace {

std::mutex appliedMutex;
QString applied;

}  // namespace

QString appliedAccessCode() {
    std::lock_guard lock(appliedMutex);
    return applied;
}

std::optional<int> Database::levelOfCode(const QString& code) {
    // Of two equal codes the lower level wins.
    return Configuration::levelOfCode(filterConstantName(code));
}

bool Database::changeUser(const QString& new_name) {
    const std::optional<int> level = levelOfCode(new_name);
    if (level) {
        {
            std::lock_guard lock(appliedMutex);
            applied = new_name;
        }
        PASSWORD_ENABLE = *level;
        USER = Configuration::userName(*level);
        // Purges again for the list last chosen or purged.
        FrameDatabaseConfig::cleanConfigurationDatabase(FrameDatabaseConfig::ITEM_SELECTED);
        FrameDatabaseConfig::cleanConfigurationVisualization();
        // A step made at one level may be one another level may not make:
        // nothing done before the change is undone or redone after it.
        UndoHistory::forgetSteps();
        Notifier::instance().rebuildTree();
        Notifier::instance().rebuildMenu();
        Notifier::instance().followStore();
    }
    // The user name line reads the same whether the code matched or not; a
    // wrong code must not look like an accepted one that gave the guest, so
    // a line of its own says so.
    const QString current = QStringLiteral("CURRENT USER : ") + USER;
    FrameLogs::DisplayLog(level ? current
                                : QStringLiteral("ACCESS CODE NOT RECOGNISED\n") + current);
    return level.has_value();
}

}  // namespace core
