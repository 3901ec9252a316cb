#pragma once

namespace core {

// Puts every class-level state of the program back to how the program
// starts: the programs call it once at start-up, tests before each case.
void resetProcessState();

}  // namespace core
