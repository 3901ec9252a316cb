#pragma once

#include "core/store/value.h"

namespace bench {

// A store the size of a large plant: `attos` attos spread over ten machines,
// each with a MACHINES record and a VIEWER DATA record of `members` members.
core::Value syntheticStore(int attos, int members);

}  // namespace bench
