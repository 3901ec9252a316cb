#pragma once

#include <QString>

#ifdef Q_OS_UNIX
#include <sys/types.h>

namespace core {

// The user name of `uid` for messages ("user 1001" when it has none).
QString ownerName(uid_t uid);

// A file mode as messages show it: "0644".
QString modeText(mode_t mode);

}  // namespace core
#endif
