/*
 * Turns a file's numeric owner and its mode bits into text for messages, on Unix builds.
 */
#include "core/files/file_owner.h"

#ifdef Q_OS_UNIX
#include <pwd.h>

namespace core {

QString ownerName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

QString modeText(mode_t mode) {
    // Octal, at least three digits: 0644 gives "0644", 01777 gives "01777".
    return QStringLiteral("0%1").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

}  // namespace core
#endif
