/*
 * Holds one replaceable opener for the program; while it is empty, requests are dropped and then
 * is not run.
 */
#include "gui/kit/page_links.h"

namespace gui {

namespace {
PageOpener& opener() {
    static PageOpener current;
    return current;
}
}  // namespace

void setPageOpener(PageOpener o) {
    opener() = std::move(o);
}

void openLinkedPage(const PagePath& path, std::function<void(Frames*)> then) {
    if (opener())
        opener()(path, std::move(then));
}

}  // namespace gui
