#pragma once

#include <QString>

namespace core {

// The access code that gave the current level (empty while none was
// accepted), for worker processes the program starts: they take the same
// level from it as this process did. It is never written anywhere.
QString appliedAccessCode();

}  // namespace core
