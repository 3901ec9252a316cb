#pragma once

#include "gui/kit/frames.h"

namespace gui {

// Page "FRAME COLORS": colour, font and size of one style slot; a choice
// rebuilds the whole window in the new style.
class FrameVisualization : public Frames {
  public:
    FrameVisualization();

    QString ITEM_SELECTED;
    PagePath PROJECT_PATH;

    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
    void MethodListOfButtons03(const QString& item) override;
    void MethodListOfButtons04(const QString& item) override;
    // Rebuilds the main window, then shows this page again.
    void UpdateMaster();

  private:
    void choose(std::size_t field, const QString& item);
};

}  // namespace gui
