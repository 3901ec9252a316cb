#pragma once

#include <QString>

namespace core {

// Takes a secret (an access code) out of the process's environment and
// returns its value, empty when it is not set. Unsetting a variable only
// drops its pointer: the bytes stay where they were, and the environment
// the process started with is what /proc/self/environ shows to every script
// the process runs. So every copy of the variable is also wiped in place.
QString takeEnvironmentSecret(const char* name);

}  // namespace core
