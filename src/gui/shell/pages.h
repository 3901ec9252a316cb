#pragma once

#include "gui/kit/frames.h"

#include <memory>
#include <vector>

namespace gui {

// Constructs the seventeen pages in registry order.
std::vector<std::unique_ptr<Frames>> createPages();

}  // namespace gui
