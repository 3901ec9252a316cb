#include "core/files/environment_secret.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
extern char** environ;
#endif

namespace core {

QString takeEnvironmentSecret(const char* name) {
#ifdef Q_OS_UNIX
    const std::size_t length = std::strlen(name);
    std::vector<char*> copies;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            copies.push_back(*entry);
    }
    if (copies.empty())
        return {};
    const QString value = QString::fromLocal8Bit(copies.front() + length + 1);
    ::unsetenv(name);
    // The words stay readable as "NAME=" followed by zero bytes; the value
    // is gone, where the process started with it and in any copy.
    for (char* copy : copies) {
        volatile char* at = copy + length + 1;
        while (*at != '\0')
            *at++ = '\0';
    }
    return value;
#else
    const QString value = qEnvironmentVariable(name);
    qunsetenv(name);
    return value;
#endif
}

}  // namespace core
