#pragma once

#include "pages/framework/frames.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace gui {

// A page whose own widgets are still to come: it takes its place in the
// registry, offers its menu and tree entries and shows its title.
class PendingPage : public Frames {
  public:
    PendingPage(const QString& pageId, std::function<std::optional<QList<PagePath>>()> menu = {},
                std::function<std::optional<QList<PagePath>>()> tree = {});
    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    std::optional<QList<PagePath>> getNavigationTreeConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateFrame() override;

  private:
    std::function<std::optional<QList<PagePath>>()> menu_;
    std::function<std::optional<QList<PagePath>>()> tree_;
};

// Constructs the sixteen pages in registry order.
std::vector<std::unique_ptr<Frames>> createPages();

}  // namespace gui
