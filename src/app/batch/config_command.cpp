/*
 * Reads and changes the settings of the installation, without opening a project. The first
 * argument picks a branch; the branch checks the argument count, calls core::Configuration and
 * reports on the output, and a word that matches none is a usage error. Keys and access codes come
 * from the input stream rather than the arguments, and they are not echoed.
 */
#include "app/batch/commands.h"

#include "app/batch.h"
#include "core/exchange/project_diff.h"
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/generation/genescripts.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/model/database_config.h"
#include "core/process_state.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/provenance.h"
#include "core/store/value_literal.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace app::batch {

int configCommand(Context& c) {
    // Must come first, since front() on an empty list is invalid.
    if (c.args.isEmpty())
        throw UsageError("usage: corvane-batch config init|set-key|set-code|set-user|show");
    const QString sub = c.args.front();
    const QString path = core::Configuration::path();
    if (sub == QLatin1String("init")) {
        requireArgs(c, 1, "config init");
        // False means a key was already there. That still exits with 0, so init can be repeated in
        // a setup script.
        const bool made = core::Configuration::init();
        c.out << (made ? "created a new file key in " : "a file key is already configured in ")
              << str(path) << "\n";
        return kExitOk;
    }
    if (sub == QLatin1String("set-key")) {
        requireArgs(c, 1, "config set-key   (the 44-character key on standard input)");
        // 32 bytes make 44 base64 characters: ten groups of three bytes give 40, and the last two
        // bytes give 4 more with the padding. An empty result marks a rejected text, and the throw
        // comes before setFileKey, so bad input does not replace the key.
        const QByteArray key = core::Configuration::keyFromText(readSecretLine(c.in).toLatin1());
        if (key.isEmpty()) {
            throw core::CommandError(
                QStringLiteral("A FILE KEY IS 44 CHARACTERS OF URL-SAFE BASE64 (32 BYTES)"));
        }
        core::Configuration::setFileKey(key);
        c.out << "file key set in " << str(path) << "\n";
        return kExitOk;
    }
    if (sub == QLatin1String("set-code")) {
        requireArgs(c, 2, "config set-code LEVEL   (the code on standard input)");
        // The level is parsed before the code is read, so a bad level fails without waiting for
        // input.
        const int level = parseLevel(c.args[1]);
        core::Configuration::setCode(level, readSecretLine(c.in));
        c.out << "access code of level " << level << " set\n";
        return kExitOk;
    }
    if (sub == QLatin1String("set-user")) {
        requireArgs(c, 3, "config set-user LEVEL NAME");
        const int level = parseLevel(c.args[1]);
        // The name is a single argument, so one with spaces has to be quoted in the shell.
        core::Configuration::setUser(level, c.args[2]);
        c.out << "user name of level " << level << " set\n";
        return kExitOk;
    }
    if (sub == QLatin1String("show")) {
        requireArgs(c, 1, "config show");
        c.out << "configuration: " << str(path) << "\n";
        // Goes to the error stream, so the output holds only the listing.
        if (const QString loose = core::Configuration::looseModeWarning(); !loose.isEmpty())
            c.err << str(loose) << "\n";
        // Shows only whether a key exists, as the level lines below do for codes.
        c.out << "file key: " << (core::Configuration::fileKey().isEmpty() ? "not set" : "set")
              << "\n";
        for (int level = 0; level < core::Configuration::kLevels; ++level) {
            c.out << "level " << level << ": user " << str(core::Configuration::userName(level))
                  << ", code " << (core::Configuration::hasCode(level) ? "set" : "not set") << "\n";
        }
        return kExitOk;
    }
    throw UsageError("unknown config command '" + str(sub) + "'");
}

}  // namespace app::batch
