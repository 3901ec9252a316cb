// The change of access level by access code, and the clean-ups that follow.
#include "core/files/configuration.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/database_config.h"
#include "core/store/database.h"

namespace core {

bool Database::changeUser(const QString& new_name) {
    const QString typed = filterConstantName(new_name);
    bool matched = false;
    // Levels are tried from 0 up, so of two equal codes the lower level wins.
    for (int level = 0; level < Configuration::kLevels && !matched; ++level) {
        if (Configuration::codeMatches(level, typed)) {
            PASSWORD_ENABLE = level;
            USER = Configuration::userName(level);
            matched = true;
        }
    }
    if (matched) {
        // Purges again for the list last chosen or purged.
        FrameDatabaseConfig::cleanConfigurationDatabase(FrameDatabaseConfig::ITEM_SELECTED);
        FrameDatabaseConfig::cleanConfigurationVisualization();
        Notifier::instance().rebuildTree();
        Notifier::instance().rebuildMenu();
        Notifier::instance().followStore();
    }
    // A wrong code must not look like an accepted one that gave the guest.
    FrameLogs::DisplayLog((matched ? QString() : QStringLiteral("ACCESS CODE NOT RECOGNISED - ")) +
                          QStringLiteral("CURRENT USER : ") + USER);
    return matched;
}

}  // namespace core
