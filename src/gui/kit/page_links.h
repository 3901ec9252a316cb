#pragma once

#include "gui/kit/frames.h"

#include <functional>

namespace gui {

// A page that leads to another (a finding to its atto's data) asks the
// shell to show it, as the menus and the tree do; the shell answers, since
// pages do not reach the page area themselves. `then` runs with the page
// once it shows; not at all when the page was not shown (the level does not
// offer it, or the user kept the page on show).
using PageOpener = std::function<void(const PagePath&, std::function<void(Frames*)>)>;
void setPageOpener(PageOpener opener);
void openLinkedPage(const PagePath& path, std::function<void(Frames*)> then = {});

}  // namespace gui
