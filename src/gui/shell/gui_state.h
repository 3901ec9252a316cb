#pragma once

namespace gui {

// Puts every class-level field of the program, the window's pages included,
// back as a fresh start leaves it (resetProcessState first), so that a test
// starts from a new program without a new process.
void resetGuiState();

}  // namespace gui
